/*
 * Parses the text help format into a list of topics, then looks topics up, searches them, renders
 * them as HTML pages and finds help files in a list of folders. Loading refuses files past a size
 * bound and hands the bytes to the parser, which either returns a complete file with its "See
 * also" targets checked or an error message. Lookup, page building and link resolving go through
 * one index from a topic's key to its position in the list, and page building relies on the
 * parser's check of those targets. Searching fills a cache of case-folded plain text on first use.
 */
#include "helpviewer/HelpFile.h"

#include "platform/HelpProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace omenwick::help {

namespace {
const QString Header = QStringLiteral("@omenwick-help 1");
const QString TopicScheme = QStringLiteral("topic");

// Cuts the query at anything that is neither letter nor digit, so "Save-As 2" gives "save", "as"
// and "2". Punctuation alone gives an empty list.
QStringList queryWords(const QString &query)
{
    static const QRegularExpression gap(QStringLiteral("[^\\p{L}\\p{N}]+"));
    return query.toCaseFolded().split(gap, Qt::SkipEmptyParts);
}

// Matches substrings, not whole words: "print" is also found in "printer". An empty list matches
// any text, so search() has to return early when there are no words.
bool holdsAll(const QString &text, const QStringList &words)
{
    for (const QString &w : words)
        if (!text.contains(w))
            return false;
    return true;
}
} // namespace

// Shared by the parser and resolveLink(), so @topic lines, @see lines and links spell keys the
// same way. "contents" is matched case-sensitively; other text must pass parseNumber().
std::optional<TopicKey> TopicKey::fromString(const QString &text)
{
    if (text == u"contents")
        return contents();
    if (const auto n = parseNumber(text))
        return number(*n);
    return std::nullopt;
}

QString TopicKey::toString() const
{
    return isContents ? QStringLiteral("contents") : QString::number(context);
}

std::optional<HelpFile> HelpFile::parse(QByteArrayView utf8, QString *error)
{
    // Also decides the form of an error: above 0 the message gets a "line N:" prefix, at 0 it
    // concerns the whole file.
    int lineNo = 0;
    auto fail = [&](const QString &why) {
        if (error)
            *error = lineNo > 0 ? QStringLiteral("line %1: %2").arg(lineNo).arg(why) : why;
        return std::optional<HelpFile>();
    };

    // Stateless makes a character cut off at the end of the data an error, instead of being held
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(utf8);
    if (decoder.hasError())
        return fail(QStringLiteral("the file is not UTF-8 text"));
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);

    HelpFile file;
    // Points into file.m_topics, where an append may move the elements. It must be set again after
    // each append and not used in between.
    Topic *current = nullptr;
    // Views into the text, not copies: a file may hold a quarter of a
    // million lines, each an allocation otherwise.
    QList<QStringView> body;
    auto finishTopic = [&] {
        if (!current)
            return;
        // Blank lines are dropped at both ends of a body only; those between its text lines stay.
        while (!body.isEmpty() && body.last().trimmed().isEmpty())
            body.removeLast();
        while (!body.isEmpty() && body.first().trimmed().isEmpty())
            body.removeFirst();
        qsizetype size = 0;
        for (const QStringView line : body)
            size += line.size() + 1;
        current->body.reserve(size);
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (i > 0)
                current->body += u'\n';
            current->body += body[i];
        }
        body.clear();
    };
    // The first word of a piece of a line, and the rest after its blanks.
    const auto firstWord = [](QStringView piece) {
        const qsizetype blank = piece.indexOf(u' ');
        return blank < 0 ? std::pair{piece, QStringView()} : std::pair{piece.left(blank), piece.mid(blank + 1).trimmed()};
    };

    for (QStringView line : QStringView(text).split(u'\n')) {
        ++lineNo;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (lineNo == 1) {
            if (line.trimmed() != Header)
                return fail(QStringLiteral("the file does not begin with \"%1\"").arg(Header));
            continue;
        }
        // Tested before body text is collected, so these lines are skipped inside a topic too. Any
        // other line starting with '@' is taken as a directive and so cannot be body text.
        if (line.startsWith(u"@#"))
            continue;
        if (!line.startsWith(u'@')) {
            if (current)
                body << line;
            else if (!line.trimmed().isEmpty())
                return fail(QStringLiteral("text before the first @topic"));
            continue;
        }
        // Only a space ends a word: "@topic 12 Saving files" gives "@topic" and "12 Saving files",
        // and the second split gives "12" and "Saving files".
        const auto [directive, rest] = firstWord(line);
        if (directive == u"@topic") {
            const auto [keyText, title] = firstWord(rest);
            const auto key = TopicKey::fromString(keyText.toString());
            if (!key)
                return fail(QStringLiteral("\"%1\" is neither \"contents\" nor a context number").arg(keyText));
            if (title.isEmpty())
                return fail(QStringLiteral("topic %1 has no title").arg(keyText));
            if (file.m_index.contains(slot(*key)))
                return fail(QStringLiteral("topic %1 comes twice").arg(keyText));
            // Must come before the append: it writes the collected lines through `current`, which
            // still points to the previous topic, and empties `body` for the new one.
            finishTopic();
            // The size before the append is the position the new topic will take.
            file.m_index.insert(slot(*key), file.m_topics.size());
            file.m_topics.append(Topic{*key, title.toString(), {}, {}, lineNo});
            current = &file.m_topics.last();
        } else if (directive == u"@see") {
            if (!current)
                return fail(QStringLiteral("@see before the first @topic"));
            // Several @see lines in one topic add to the same list. Whether a target exists is
            // checked after the loop, since it may be defined further down.
            for (const QStringView word : rest.split(u' ', Qt::SkipEmptyParts)) {
                const auto key = TopicKey::fromString(word.toString());
                if (!key)
                    return fail(QStringLiteral("\"%1\" is not a topic").arg(word));
                // Checked before appending, so the 100th entry is accepted and the 101st fails.
                if (current->seeAlso.size() == MaxSeeAlso)
                    return fail(QStringLiteral("topic %1 lists more than %2 topics under \"See also\"")
                                    .arg(current->key.toString())
                                    .arg(MaxSeeAlso));
                current->seeAlso.append(*key);
            }
        } else {
            return fail(QStringLiteral("unknown directive %1").arg(directive));
        }
    }
    finishTopic();
    // The next two errors concern the whole file and carry no line number; a missing "See also"
    // target sets it again to the line of the topic that lists it.
    lineNo = 0;

    if (file.m_topics.isEmpty())
        return fail(QStringLiteral("the file holds no topic"));
    if (!file.topic(TopicKey::contents()))
        return fail(QStringLiteral("the file has no contents topic"));
    for (const Topic &t : file.m_topics) {
        for (const TopicKey &k : t.seeAlso) {
            if (!file.topic(k)) {
                lineNo = t.line;
                return fail(QStringLiteral("topic %1 lists topic %2, which does not exist")
                                .arg(t.key.toString(), k.toString()));
            }
        }
    }
    return file;
}

std::optional<HelpFile> HelpFile::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    // A help file is a few kilobytes; a huge one is not read at all.
    if (f.size() > MaxHelpFileBytes) {
        if (error)
            *error = tooLargeMessage(f.size());
        return std::nullopt;
    }
    // Read to one byte past the bound: a file that grows meanwhile is refused too.
    const QByteArray bytes = f.read(MaxHelpFileBytes + 1);
    if (bytes.size() > MaxHelpFileBytes) {
        if (error)
            *error = tooLargeMessage(bytes.size());
        return std::nullopt;
    }
    return parse(bytes, error);
}

QString tooLargeMessage(qint64 bytes)
{
    // In bytes: a file just past the bound would round to the bound itself.
    return QStringLiteral("it is %1 bytes long, and a help file has at most %2 bytes (%3 MB)")
        .arg(bytes)
        .arg(MaxHelpFileBytes)
        .arg(MaxHelpFileBytes / (1024 * 1024));
}

// Returns null for an unknown key. The pointer leads into m_topics, so it is valid only as long as
// this object and its list are unchanged.
const Topic *HelpFile::topic(TopicKey key) const
{
    const auto it = m_index.constFind(slot(key));
    return it == m_index.cend() ? nullptr : &m_topics[*it];
}

QString HelpFile::page(TopicKey key) const
{
    const Topic *t = topic(key);
    return t ? page(key, t->body) : QString();
}

// The title is escaped, but the body goes in as it is and must already be HTML. An unknown key
// gives an empty string.
QString HelpFile::page(TopicKey key, const QString &body) const
{
    const Topic *t = topic(key);
    if (!t)
        return {};
    QString html = QStringLiteral("<html><body>\n<h1>%1</h1>\n").arg(t->title.toHtmlEscaped());
    html += body;
    // One link a line; a list's bullets sit badly at this small size.
    QStringList links;
    // topic(k) is used without a null check because parse() refuses a file with a "See also" entry
    // that has no topic.
    for (const TopicKey &k : t->seeAlso)
        links << QStringLiteral("<p class=\"seealsolink\"><span class=\"mark\">\u203a</span>&nbsp;"
                                "<a href=\"%1\">%2</a></p>")
                     .arg(url(k).toString(), topic(k)->title.toHtmlEscaped());
    if (!links.isEmpty())
        html += QStringLiteral("\n<hr/>\n<h2 class=\"seealso\">See also</h2>\n") + links.join(u'\n');
    return html + QStringLiteral("\n</body></html>\n");
}

QList<TopicKey> HelpFile::search(const QString &query) const
{
    const QStringList words = queryWords(query);
    QList<TopicKey> inTitle, inText;
    if (words.isEmpty())
        return {};
    // Made at the first search, not with the file: most files are never searched.
    if (m_words.size() != m_topics.size()) {
        // Entry i of m_words belongs to entry i of m_topics; equal sizes mean that the cache is
        // filled.
        m_words.clear();
        m_words.reserve(m_topics.size());
        for (const Topic &t : m_topics)
            m_words << (t.title + u' ' + plainText(t.body)).toCaseFolded();
    }
    for (qsizetype i = 0; i < m_topics.size(); ++i) {
        // A topic lands in one group at most. As m_words includes the title, a query with one word
        // in the title and another in the body still counts as a text match.
        if (holdsAll(m_topics[i].title.toCaseFolded(), words))
            inTitle << m_topics[i].key;
        else if (holdsAll(m_words[i], words))
            inText << m_topics[i].key;
    }
    return inTitle + inText;
}

std::optional<TopicKey> HelpFile::resolveLink(const QUrl &url) const
{
    if (!url.isValid() || url.scheme() != TopicScheme || url.hasQuery() || url.hasFragment()
        || !url.authority().isEmpty())
        return std::nullopt;
    const auto key = TopicKey::fromString(url.path());
    if (!key || !topic(*key))
        return std::nullopt;
    return key;
}

QUrl HelpFile::url(TopicKey key)
{
    QUrl u;
    u.setScheme(TopicScheme);
    u.setPath(key.toString());
    return u;
}

// Both kinds of slash count as folder separators, on any platform.
bool isBareFileName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u".." || !fitsOnLine(name))
        return false;
    return !name.contains(u'/') && !name.contains(u'\\');
}

bool isHelpFileName(const QString &name)
{
    // The length test refuses ".HLP" with nothing before it; "A.HLP" is the shortest form to pass
    // it.
    return isBareFileName(name) && name.size() > 4 && name.endsWith(QStringLiteral(".HLP"), Qt::CaseInsensitive);
}

QString notHelpFileMessage(const QString &name)
{
    return QStringLiteral("%1 is not the name of a help file: only help files (NAME.HLP, without a folder) are opened, "
                          "from the viewer's own folders.")
        .arg(name);
}

// The first folder with a readable file of that name wins; an empty string means none was found.
// The ending is not checked here, only that the name is bare.
QString locateHelpFile(const QString &name, const QStringList &folders)
{
    if (!isBareFileName(name))
        return {};
    for (const QString &folder : folders) {
        // A relative folder would be read from the current folder.
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
            continue;
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile() && candidate.isReadable())
            return candidate.absoluteFilePath();
    }
    return {};
}

QString plainText(const QString &html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    QString text = html;
    // Tags go before entities are decoded, or "&lt;b&gt;" would become "<b>" and be removed as a
    // tag. The space keeps "one</p><p>two" as two words.
    text.replace(tag, QStringLiteral(" "));
    QString out;
    qsizetype from = 0;
    // Decoded text goes to `out` and is not scanned again, so "&amp;lt;" ends as "&lt;" and not as
    // "<".
    for (const auto &m : entity.globalMatch(text)) {
        out += QStringView(text).mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString name = m.captured(1);
        bool ok = false;
        char32_t code = 0;
        if (name.startsWith(u"#x", Qt::CaseInsensitive))
            code = name.mid(2).toUInt(&ok, 16);
        else if (name.startsWith(u'#'))
            code = name.mid(1).toUInt(&ok, 10);
        else {
            // Names are case-sensitive. nbsp becomes an ordinary space.
            static const QHash<QString, char32_t> named{{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'},
                                                        {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u' '},
                                                        {"ndash", 0x2013}, {"mdash", 0x2014},
                                                        {"lsquo", 0x2018}, {"rsquo", 0x2019},
                                                        {"ldquo", 0x201c}, {"rdquo", 0x201d},
                                                        {"hellip", 0x2026}, {"times", 0xd7}};
            ok = named.contains(name);
            code = named.value(name);
        }
        // Zero, surrogates and values past the end of Unicode are not characters: "&#65;" becomes
        // "A", while "&#55296;" (0xd800) stays as written, as does an unknown name.
        if (ok && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff))
            out += QString::fromUcs4(&code, 1);
        else
            out += m.captured(0);
    }
    out += QStringView(text).mid(from);
    return out.simplified();
}

QString missingFileMessage(const QString &name)
{
    return QStringLiteral("Cannot find the help file %1.").arg(name);
}

} // namespace omenwick::help
