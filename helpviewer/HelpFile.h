#pragma once

// The help file: topics of HTML, each with a context number and a title,
// plus one contents topic. The format is described in resources/HELPFORMAT.md.

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace omenwick::help {

// A topic is found by its context number; the contents topic has none.
struct TopicKey {
    bool isContents = true;
    quint32 context = 0;

    static TopicKey contents() { return {}; }
    static TopicKey number(quint32 n) { return {false, n}; }
    static std::optional<TopicKey> fromString(const QString &text);
    QString toString() const;
    bool operator==(const TopicKey &) const = default;
};

struct Topic {
    TopicKey key;
    QString title;
    QString body;               // HTML, as written in the file
    QList<TopicKey> seeAlso;
    int line = 0;               // of its @topic line, for messages
};

class HelpFile {
public:
    // Parses the text of a help file; on failure returns nothing and says why,
    // with the line number, in *error.
    static std::optional<HelpFile> parse(QByteArrayView utf8, QString *error = nullptr);
    static std::optional<HelpFile> load(const QString &path, QString *error = nullptr);

    // The longest "See also" list of a topic: each entry is a line of the page.
    static constexpr qsizetype MaxSeeAlso = 100;

    const QList<Topic> &topics() const { return m_topics; }
    const Topic *topic(TopicKey key) const;

    // The whole page of a topic: its title, its body (or the one given) and
    // its "See also" list.
    QString page(TopicKey key) const;
    QString page(TopicKey key, const QString &body) const;

    // The topics that hold every word of the query, case-insensitive, those
    // whose title holds them all first, each group in file order. A query
    // without words finds nothing.
    QList<TopicKey> search(const QString &query) const;

    // Only links to topics of this file resolve; everything else is refused.
    std::optional<TopicKey> resolveLink(const QUrl &url) const;
    static QUrl url(TopicKey key);

private:
    static quint64 slot(TopicKey key) { return key.isContents ? Q_UINT64_C(1) << 32 : key.context; }

    QList<Topic> m_topics;
    QHash<quint64, qsizetype> m_index;   // by slot(key)
    mutable QStringList m_words;   // per topic: its title and text, case-folded
};

// The text a reader sees in a piece of the help file's HTML: no tags, the
// entities decoded, white space run together.
QString plainText(const QString &html);

// True for a name without any folder part ("OMENWICK.HLP"): the only kind of
// name a program may hand the viewer.
bool isBareFileName(const QString &name);

// True for the name of a help file: a bare name ending in ".HLP", any case.
// The viewer opens nothing else, whatever lies in its folders.
bool isHelpFileName(const QString &name);
QString notHelpFileMessage(const QString &name);

// The largest help file read; the program's own is some tens of kilobytes.
inline constexpr qint64 MaxHelpFileBytes = 4 * 1024 * 1024;
// Why a file of this many bytes is not read.
QString tooLargeMessage(qint64 bytes);

// Looks for a bare file name in the given folders, in order. Never looks in
// the current folder, and refuses any name with a folder part.
QString locateHelpFile(const QString &name, const QStringList &folders);

QString missingFileMessage(const QString &name);

} // namespace omenwick::help
