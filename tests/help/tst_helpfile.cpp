// The help file library and the request protocol, without any window: the
// shipped help file, parsing, links, where a help file is looked for, and how
// requests travel.

#include "helpviewer/HelpFile.h"
#include "platform/HelpProtocol.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace omenwick::help;

// Lets the test tables hold this type: addColumn and QFETCH pass values through QVariant, which
// has to know it. The macro must stand outside any namespace and before the first such use.
Q_DECLARE_METATYPE(omenwick::help::TopicKey)
Q_DECLARE_METATYPE(omenwick::help::Request)

namespace {

// Replaces whatever the file held. The folder must already exist, since QFile makes none. QVERIFY2
// returns only from this helper when the open fails: the failure is recorded, but the caller runs
// on.
void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions perms = {})
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
    f.close();
    // With no permissions given the flags are zero and test false, so the file keeps what the
    // system gave it.
    if (perms)
        f.setPermissions(perms);
}

// Two topics that point at each other, contents and 7. The link rows rely on there being no topic
// 8, and the search rows use the same bytes as their file.
const QByteArray SmallFile = "@omenwick-help 1\n"
                             "@topic contents Contents\n"
                             "<p><a href=\"topic:7\">seven</a></p>\n"
                             "@topic 7 Seven\n"
                             "<p>Body of seven</p>\n"
                             "@see contents\n";

} // namespace

// Qt Test runs the private slots in order, initTestCase first; should that fail, none of the
// others run. A slot named with _data fills a table, and the slot without the suffix then runs
// once for each row.
class TestHelpFile : public QObject {
    Q_OBJECT

private:
    // Filled once by initTestCase and only read afterwards, so the order of the tests does not
    // matter to it.
    HelpFile m_shipped;

private slots:
    void initTestCase()
    {
        QString error;
        // QStringLiteral takes only a literal, so the macro has to expand to a quoted path.
        const auto file = HelpFile::load(QStringLiteral(OMENWICK_HLP_SOURCE), &error);
        QVERIFY2(file, qPrintable(error));
        m_shipped = *file;
    }

    // The shipped file answers every request the program makes.
    void shippedFileHasProgramTopics_data()
    {
        // The word is looked for anywhere in the title and without regard to case, so a title may
        // be reworded as long as it keeps that word.
        QTest::addColumn<TopicKey>("key");
        QTest::addColumn<QString>("titleWord");
        QTest::newRow("contents") << TopicKey::contents() << "Help";
        QTest::newRow("1 main window") << TopicKey::number(1) << "main window";
        QTest::newRow("2 card window") << TopicKey::number(2) << "card";
        QTest::newRow("3 domino window") << TopicKey::number(3) << "domino";
        QTest::newRow("4 dice window") << TopicKey::number(4) << "dice";
        QTest::newRow("12 About box") << TopicKey::number(12) << "About";
        QTest::newRow("15 Exit button") << TopicKey::number(15) << "Leaving";
    }
    void shippedFileHasProgramTopics()
    {
        QFETCH(TopicKey, key);
        QFETCH(QString, titleWord);
        // A null pointer means there is no such topic; the check below must come before the title
        // and body are read.
        const Topic *t = m_shipped.topic(key);
        QVERIFY(t);
        QVERIFY2(t->title.contains(titleWord, Qt::CaseInsensitive), qPrintable(t->title));
        QVERIFY(!t->body.trimmed().isEmpty());
        // The page is HTML, so the title is looked for in its escaped form: an & in it would stand
        // there as &amp;.
        QVERIFY(m_shipped.page(key).contains(t->title.toHtmlEscaped()));
    }

    // Every link and "See also" entry leads to a topic, and every topic can be
    // reached from the contents.
    void shippedLinksResolveAndReachEveryTopic()
    {
        static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
        // Serves as both the queue and the record of what has been seen. With the small file above
        // it would grow from contents to contents, 7; the link back from 7 adds nothing, and the
        // walk ends.
        QList<TopicKey> reached{TopicKey::contents()};
        // Goes by index and asks for the size each time round, because the body appends to the
        // list. Iterators could be left dangling when the list moves its storage.
        for (qsizetype i = 0; i < reached.size(); ++i) {
            // Reads the finished page and not just the body, so links that stand outside the body
            // text are followed as well.
            const QString page = m_shipped.page(reached[i]);
            for (const auto &m : href.globalMatch(page)) {
                const auto key = m_shipped.resolveLink(QUrl(m.captured(1)));
                QVERIFY2(key, qPrintable(QStringLiteral("topic %1: %2").arg(reached[i].toString(), m.captured(1))));
                // Adding a key only once is what ends the walk when topics link in a circle.
                if (!reached.contains(*key))
                    reached << *key;
            }
        }
        // The walk above proves that links lead somewhere; this turns the question round and finds
        // topics to which no chain of links leads.
        for (const Topic &t : m_shipped.topics()) {
            QVERIFY2(reached.contains(t.key), qPrintable(t.key.toString()));
            // The tag is matched without its closing bracket, so a heading that carries attributes
            // is caught too.
            QVERIFY2(!t.body.contains(QStringLiteral("<h1"), Qt::CaseInsensitive), qPrintable(t.key.toString()));
        }
    }

    // The table of dice totals must match what three dice really do.
    void shippedDiceTableMatchesThrows()
    {
        // Indexed by the total itself, hence 19 places for 0 to 18. Places 0 to 2 stay zero. The
        // loops count all 216 throws: one way to make 3, and 27 ways to make 10.
        int ways[19] = {};
        for (int a = 1; a <= 6; ++a)
            for (int b = 1; b <= 6; ++b)
                for (int c = 1; c <= 6; ++c)
                    ++ways[a + b + c];

        const Topic *drawn = nullptr;
        // The title is matched with regard to case, and if several titles hold the word the last
        // one wins.
        for (const Topic &t : m_shipped.topics())
            if (t.title.contains(QStringLiteral("drawn")))
                drawn = &t;
        QVERIFY(drawn);
        // Captures the total, the number of ways and the percentage. The cells may have
        // attributes, but there may be no white space between the tags. A row of any other shape,
        // such as one of headings, is passed over.
        static const QRegularExpression row(QStringLiteral(
            "<tr><td[^>]*>(\\d+)</td><td[^>]*>(\\d+)</td><td[^>]*>([\\d.]+)%</td></tr>"));
        int rows = 0;
        for (const auto &m : row.globalMatch(drawn->body)) {
            const int total = m.captured(1).toInt();
            // Must come before the total is used as an index into ways.
            QVERIFY(total >= 3 && total <= 18);
            // The count of rows so far also gives the total expected next: the first row must be
            // 3, the second 4. A gap, a repeat or a change of order fails here.
            QCOMPARE(total, 3 + rows);
            QCOMPARE(m.captured(2).toInt(), ways[total]);
            // Compared as text, so the one decimal place is part of the test. A total of 10 gives
            // 100 * 27 / 216, written 12.5; a total of 3 gives 0.46, written 0.5.
            QCOMPARE(m.captured(3), QString::number(100.0 * ways[total] / 216, 'f', 1));
            ++rows;
        }
        // Totals 3 to 18 make 16 rows. Without this check a table the pattern never matches would
        // pass, as the loop would not run at all.
        QCOMPARE(rows, 16);
        QVERIFY(drawn->body.contains(QStringLiteral("entertainment only")));
    }

    // Puts the allowed variations into one text: a byte order mark, CR LF line ends, blank lines,
    // comments in and out of a topic, the largest key, and several keys on one line.
    void parseAcceptsTheDocumentedForm()
    {
        // A hex escape goes on for as long as hex digits follow it. Here the next characters are @
        // and <, which end it; a letter from a to f in their place would be swallowed.
        const QByteArray text = "\xEF\xBB\xBF@omenwick-help 1\r\n"
                                "\r\n"
                                "@# a comment\r\n"
                                "@topic contents The Contents\r\n"
                                "\r\n"
                                "<p>first</p>\r\n"
                                "@# comments inside a topic are dropped\r\n"
                                "<p>second \xC3\xA9</p>\r\n"
                                "\r\n"
                                "@topic 4294967295 Largest\r\n"
                                "@see contents\r\n"
                                "@see 4294967295 contents\r\n";
        QString error;
        const auto file = HelpFile::parse(text, &error);
        QVERIFY2(file, qPrintable(error));
        QCOMPARE(file->topics().size(), 2);
        const Topic *c = file->topic(TopicKey::contents());
        QVERIFY(c);
        QCOMPARE(c->title, QStringLiteral("The Contents"));
        // Blank lines at either end of the body are gone, the comment leaves no empty line behind,
        // CR LF has become a plain line feed, and the two bytes C3 A9 are read as one character.
        QCOMPARE(c->body, QStringLiteral("<p>first</p>\n<p>second \u00e9</p>"));
        // The largest value 32 unsigned bits can hold; the refused table below tries the next
        // number up.
        const Topic *big = file->topic(TopicKey::number(4294967295u));
        QVERIFY(big);
        // Keys add up over the @see lines in the order written, repeats are kept, and a topic may
        // name itself. The outer parentheses keep the macro from taking the commas in the braces
        // as separators between its arguments.
        QCOMPARE(big->seeAlso, (QList<TopicKey>{TopicKey::contents(), TopicKey::number(4294967295u), TopicKey::contents()}));
        QVERIFY(big->body.isEmpty());
    }

    // Each row pairs a broken text with a piece of the message it must give. Where the piece is a
    // line number, lines count from 1 with the header as the first.
    void parseRefusesBrokenFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QByteArray() << "does not begin";
        QTest::newRow("no header") << QByteArray("@topic contents C\n") << "line 1";
        QTest::newRow("other version") << QByteArray("@omenwick-help 2\n@topic contents C\n") << "does not begin";
        QTest::newRow("no topic") << QByteArray("@omenwick-help 1\n") << "no topic";
        QTest::newRow("no contents") << QByteArray("@omenwick-help 1\n@topic 1 One\n") << "no contents";
        QTest::newRow("text before topic") << QByteArray("@omenwick-help 1\n<p>x</p>\n@topic contents C\n") << "line 2";
        // The second of the two topics is the one reported, not the first.
        QTest::newRow("duplicate") << QByteArray("@omenwick-help 1\n@topic contents C\n@topic 2 A\n@topic 2 B\n") << "line 4";
        QTest::newRow("no title") << QByteArray("@omenwick-help 1\n@topic contents\n") << "no title";
        QTest::newRow("negative key") << QByteArray("@omenwick-help 1\n@topic -1 Minus\n") << "line 2";
        QTest::newRow("key too large") << QByteArray("@omenwick-help 1\n@topic 4294967296 Big\n") << "line 2";
        QTest::newRow("unknown directive") << QByteArray("@omenwick-help 1\n@topic contents C\n@include x\n") << "line 3";
        QTest::newRow("see before topic") << QByteArray("@omenwick-help 1\n@see 1\n") << "line 2";
        QTest::newRow("see unknown") << QByteArray("@omenwick-help 1\n@topic contents C\n@see 9\n") << "line 2";
        QTest::newRow("see not a key") << QByteArray("@omenwick-help 1\n@topic contents C\n@see nine\n") << "line 3";
        QTest::newRow("not utf-8") << QByteArray("@omenwick-help 1\n@topic contents C\n\xff\xfe\n") << "UTF-8";
        QTest::newRow("see also too long")
            << (QByteArray("@omenwick-help 1\n@topic contents C\n@see") + QByteArray(" contents").repeated(50) + "\n@see"
                + QByteArray(" contents").repeated(51) + '\n')
            << "line 4: topic contents lists more than 100 topics under \"See also\"";
        QByteArray late = "@omenwick-help 1\n@topic contents C\n";
        for (int i = 1; i <= 50000; ++i)
            late += "@topic " + QByteArray::number(i) + " T\n";
        QTest::newRow("duplicate after 50000 topics") << late + "@topic 7 Again\n" << "line 50003: topic 7 comes twice";
    }
    void parseRefusesBrokenFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        QString error;
        QVERIFY(!HelpFile::parse(text, &error));
        // Only a part is compared, so the rest of the wording is free to change.
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // What the search reads of a topic: the words a reader sees.
    void plainTextOfHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("tags") << "<p>Deal <b>the</b> <a href=\"topic:2\">cards</a></p>" << "Deal the cards";
        QTest::newRow("named entities") << "A &amp; B &lt;c&gt; &quot;d&quot;&nbsp;e" << "A & B <c> \"d\" e";
        QTest::newRow("quotes the help file uses") << "&ldquo;Reading complete.&rdquo; &hellip;"
                                                   << QStringLiteral("\u201cReading complete.\u201d \u2026");
        // Decimal 233 and hex E9 are the same character. The last one lies above FFFF and takes
        // two UTF-16 units in a QString, so a conversion to a single QChar would lose it.
        QTest::newRow("numbers") << "&#233;t&#xE9; &#x1F0A1;" << QStringLiteral("\u00e9t\u00e9 \U0001F0A1");
        // What cannot be decoded stays as written: an unknown name, D800, which is half of a
        // surrogate pair and no character, and an entity without its semicolon.
        QTest::newRow("unknown entity kept") << "&bogus; &#xD800; &amp" << "&bogus; &#xD800; &amp";
        // A line break with its indentation becomes a single blank, and the words of neighbouring
        // list items stay apart.
        QTest::newRow("white space") << "<li>one\n  two</li>\n<li>three</li>" << "one two three";
        QTest::newRow("attribute text is no text") << "<span class=\"key\" title=\"hidden\">F1</span>" << "F1";
    }
    void plainTextOfHtml()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(plainText(html), text);
    }

    // A link resolves only if it is the topic scheme followed by exactly the key of a topic in the
    // file. Topic 8 is well formed and fails just because the small file has none.
    void resolveLink_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("resolves");
        QTest::newRow("topic") << "topic:7" << true;
        QTest::newRow("contents") << "topic:contents" << true;
        QTest::newRow("missing topic") << "topic:8" << false;
        // After two slashes QUrl reads the 7 as a host, which leaves the path empty.
        QTest::newRow("authority") << "topic://7" << false;
        // QUrl splits off the query, and the fragment in the next row, so the path alone would
        // still read 7. These rows fail if only the path is looked at.
        QTest::newRow("query") << "topic:7?x=1" << false;
        QTest::newRow("fragment") << "topic:7#top" << false;
        QTest::newRow("path") << "topic:../7" << false;
        QTest::newRow("sign") << "topic:+7" << false;
        QTest::newRow("http") << "http://example.com/" << false;
        QTest::newRow("https") << "https://example.com/topic:7" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("mailto") << "mailto:someone@example.com" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("qrc") << "qrc:/pictures/CARD1" << false;
        QTest::newRow("relative name") << "OMENWICK.HLP" << false;
        QTest::newRow("anchor") << "#ctx7" << false;
        QTest::newRow("empty") << "" << false;
    }
    void resolveLink()
    {
        QFETCH(QString, url);
        QFETCH(bool, resolves);
        const auto file = HelpFile::parse(SmallFile);
        QVERIFY(file);
        QCOMPARE(bool(file->resolveLink(QUrl(url))), resolves);
        // Making a URL from the key that was found must give back the link it came from.
        if (resolves)
            QCOMPARE(HelpFile::url(*file->resolveLink(QUrl(url))), QUrl(url));
    }

    // Only a bare name is looked for, only in the folders given, in order,
    // and never in the current folder.
    void locate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("layout");   // which folders hold the file: a = first, b = second
        QTest::addColumn<QString>("found");    // a, b or empty
        QTest::newRow("first folder") << "OMENWICK.HLP" << "ab" << "a";
        QTest::newRow("second folder") << "OMENWICK.HLP" << "b" << "b";
        QTest::newRow("only the current folder") << "OMENWICK.HLP" << "" << "";
        QTest::newRow("parent") << "../a/OMENWICK.HLP" << "ab" << "";
        QTest::newRow("sub folder") << "a/OMENWICK.HLP" << "ab" << "";
        QTest::newRow("dot folder") << "./OMENWICK.HLP" << "ab" << "";
        QTest::newRow("backslash") << "a\\OMENWICK.HLP" << "ab" << "";
        QTest::newRow("dot dot") << ".." << "ab" << "";
        QTest::newRow("empty") << "" << "ab" << "";
        // The folder is made anew for each row, so its path is not known here; the test puts the
        // real path in place of this mark.
        QTest::newRow("absolute") << "@ABSOLUTE@" << "ab" << "";
    }
    void locate()
    {
        QFETCH(QString, name);
        QFETCH(QString, layout);
        QFETCH(QString, found);
        // Removes the folder and all within it when the test returns, also after a failed check.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QDir(root.path()).mkpath(QStringLiteral("a"));
        QDir(root.path()).mkpath(QStringLiteral("b"));
        QDir(root.path()).mkpath(QStringLiteral("cwd"));
        const QString a = root.filePath(QStringLiteral("a")), b = root.filePath(QStringLiteral("b"));
        if (layout.contains(u'a'))
            writeFile(a + QStringLiteral("/OMENWICK.HLP"), SmallFile);
        if (layout.contains(u'b'))
            writeFile(b + QStringLiteral("/OMENWICK.HLP"), SmallFile);
        // A decoy in the current folder, and the current folder as a relative
        // search entry: neither may be used.
        writeFile(root.filePath(QStringLiteral("cwd/OMENWICK.HLP")), SmallFile);
        // The current folder belongs to the whole process, so it is kept here and put back before
        // the comparisons, which return at once when they fail.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root.filePath(QStringLiteral("cwd"))));
        if (name == u"@ABSOLUTE@")
            name = a + QStringLiteral("/OMENWICK.HLP");
        // Both the dot and the empty entry would lead to the decoy if they were used, and they
        // come first. The right answer is thus found only by passing over them to a and then b.
        const QString path = locateHelpFile(name, {QStringLiteral("."), QString(), a, b});
        QDir::setCurrent(before);
        if (found.isEmpty())
            QCOMPARE(path, QString());
        else
            QCOMPARE(path, QDir(found == u"a" ? a : b).filePath(QStringLiteral("OMENWICK.HLP")));
    }

    void missingFileMessageNamesTheFile()
    {
        QCOMPARE(missingFileMessage(QStringLiteral("OMENWICK.HLP")), QStringLiteral("Cannot find the help file OMENWICK.HLP."));
    }

    // Without a command the request is for the contents, and without a file name it is for
    // OMENWICK.HLP. Quit takes neither a file nor an activation.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<Request>("request");
        const QString hlp = QStringLiteral("OMENWICK.HLP");
        QTest::newRow("context") << QStringList{"--context", "12", "OMENWICK.HLP"} << true
                                 << Request{Command::Context, 12, hlp};
        QTest::newRow("file first") << QStringList{"OTHER.HLP", "--context", "3"} << true
                                    << Request{Command::Context, 3, "OTHER.HLP"};
        QTest::newRow("contents") << QStringList{"--contents", "OMENWICK.HLP"} << true
                                  << Request{Command::Contents, 0, hlp};
        QTest::newRow("nothing") << QStringList{} << true << Request{Command::Contents, 0, hlp};
        QTest::newRow("file alone") << QStringList{"X.HLP"} << true << Request{Command::Contents, 0, "X.HLP"};
        QTest::newRow("quit") << QStringList{"--quit"} << true << Request{Command::Quit, 0, {}};
        QTest::newRow("largest") << QStringList{"--context", "4294967295"} << true
                                 << Request{Command::Context, 4294967295u, hlp};
        QTest::newRow("too large") << QStringList{"--context", "4294967296"} << false << Request{};
        QTest::newRow("negative") << QStringList{"--context", "-1"} << false << Request{};
        QTest::newRow("no number") << QStringList{"--context"} << false << Request{};
        QTest::newRow("two commands") << QStringList{"--contents", "--quit"} << false << Request{};
        QTest::newRow("two files") << QStringList{"A.HLP", "B.HLP"} << false << Request{};
        QTest::newRow("quit with file") << QStringList{"--quit", "A.HLP"} << false << Request{};
        // Status exists as a request and travels over the socket, but the command line does not
        // take it.
        QTest::newRow("unknown option") << QStringList{"--status"} << false << Request{};
        QTest::newRow("newline in name") << QStringList{"A\nB"} << false << Request{};
        QTest::newRow("activation") << QStringList{"--activation", "id_TIME9", "--context", "2"} << true
                                    << Request{Command::Context, 2, hlp, false, "id_TIME9"};
        // On the socket line a blank ends the activation, so one with a blank inside could not be
        // told from the word after it.
        QTest::newRow("activation with a blank") << QStringList{"--activation", "a b", "--contents"} << false << Request{};
        QTest::newRow("quit with activation") << QStringList{"--quit", "--activation", "a"} << false << Request{};
    }

    // The time is the number after _TIME. Without that mark, or with no number behind it, the
    // answer is 0.
    void activationTimes()
    {
        QCOMPARE(activationTime(QStringLiteral("omenwick-7-1_TIME4242")), 4242u);
        QCOMPARE(activationTime(QStringLiteral("a-wayland-token")), 0u);
        QCOMPARE(activationTime(QStringLiteral("x_TIMEsoon")), 0u);
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, valid);
        QFETCH(Request, request);
        QString error;
        const auto parsed = fromArguments(args, &error);
        QCOMPARE(bool(parsed), valid);
        // A refused command line must say why, and there is then no request to compare.
        if (!valid) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(*parsed, request);
        // What the client puts on a command line reads back the same.
        QCOMPARE(fromArguments(toArguments(request)), std::optional<Request>(request));
    }

    // A line is the tag with its version, an optional activation, the verb, a number for context,
    // and the file name. The name comes last and runs to the line feed, which is why it may hold
    // blanks.
    void socketMessages_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("context") << Request{Command::Context, 15, "OMENWICK.HLP"}
                                 << QByteArray("OMENWICK-HELP/1 context 15 OMENWICK.HLP\n");
        QTest::newRow("blank in name") << Request{Command::Contents, 0, "MY HELP.HLP"}
                                       << QByteArray("OMENWICK-HELP/1 contents MY HELP.HLP\n");
        QTest::newRow("non-ascii name") << Request{Command::Contents, 0, QStringLiteral("\u00c9T\u00c9.HLP")}
                                        << QByteArray("OMENWICK-HELP/1 contents \xc3\x89T\xc3\x89.HLP\n");
        QTest::newRow("quit") << Request{Command::Quit, 0, {}} << QByteArray("OMENWICK-HELP/1 quit\n");
        QTest::newRow("status") << Request{Command::Status, 0, {}} << QByteArray("OMENWICK-HELP/1 status\n");
        QTest::newRow("activation") << Request{Command::Context, 2, "MY HELP.HLP", false, "omenwick-7-1_TIME4242"}
                                    << QByteArray("OMENWICK-HELP/1 activation omenwick-7-1_TIME4242 context 2 MY HELP.HLP\n");
    }
    // Each row is checked both ways, so encode and decode cannot drift apart together: the bytes
    // written in the table fix the form.
    void socketMessages()
    {
        QFETCH(Request, request);
        QFETCH(QByteArray, line);
        QCOMPARE(encode(request), line);
        QCOMPARE(decode(line), std::optional<Request>(request));
    }

    void socketRefusesBadLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray("\n");
        QTest::newRow("no tag") << QByteArray("context 1 OMENWICK.HLP\n");
        QTest::newRow("other version") << QByteArray("OMENWICK-HELP/2 context 1 OMENWICK.HLP\n");
        QTest::newRow("unknown verb") << QByteArray("OMENWICK-HELP/1 search x\n");
        QTest::newRow("no file") << QByteArray("OMENWICK-HELP/1 contents \n");
        QTest::newRow("bad number") << QByteArray("OMENWICK-HELP/1 context x1 OMENWICK.HLP\n");
        QTest::newRow("no number") << QByteArray("OMENWICK-HELP/1 context OMENWICK.HLP\n");
        QTest::newRow("quit with data") << QByteArray("OMENWICK-HELP/1 quit now\n");
        QTest::newRow("quit with activation") << QByteArray("OMENWICK-HELP/1 activation a_TIME1 quit\n");
        QTest::newRow("activation alone") << QByteArray("OMENWICK-HELP/1 activation a_TIME1\n");
        QTest::newRow("control char") << QByteArray("OMENWICK-HELP/1 contents A\tB\n");
        QTest::newRow("not utf-8") << QByteArray("OMENWICK-HELP/1 contents \xff.HLP\n");
        // The name alone fills MaxLine; with the 25 bytes before it and the line feed the line is
        // 26 bytes over.
        QTest::newRow("too long") << QByteArray("OMENWICK-HELP/1 contents ") + QByteArray(MaxLine, 'A') + '\n';
    }
    void socketRefusesBadLines()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!decode(line));
    }

    // Sends replies through both halves and compares what comes back, then gives decodeReply lines
    // it must refuse. The blank in the first path shows that the path, like a file name in a
    // request, runs to the end of the line.
    void replies()
    {
        const Reply r{4242, QStringLiteral("12"), QStringLiteral("/opt/my help/OMENWICK.HLP"), false, {}};
        const auto back = decodeReply(encodeReply(r));
        QVERIFY(back);
        QVERIFY(!back->refused);
        QCOMPARE(back->pid, r.pid);
        QCOMPARE(back->topic, r.topic);
        QCOMPARE(back->path, r.path);
        // With no topic shown the path is empty, and it must come back so and not make the line
        // invalid.
        const auto none = decodeReply(encodeReply(Reply{7, QStringLiteral("none"), {}, false, {}}));
        QVERIFY(none);
        QCOMPARE(none->path, QString());
        QVERIFY(!decodeReply("error bad request\n"));
        QVERIFY(!decodeReply("ok 12 3 /x"));   // cut short: no line end
        // A refusal keeps its reason whole, on one line, and cut to fit one.
        const QString why = QStringLiteral("Cannot find the help file \u00c5 B.HLP.\nSecond line");
        const auto refused = decodeReply(encodeReply(Reply{9, {}, {}, true, why}));
        QVERIFY(refused && refused->refused);
        QCOMPARE(refused->pid, 9);
        // A line feed inside the reason would end the message early, so it travels as a blank. The
        // copy is needed because replace changes the string it is called on, and why is const.
        QCOMPARE(refused->reason, QString(why).replace(u'\n', u' '));
        // Each of these characters takes two bytes in UTF-8, so the reason comes to twice MaxLine.
        // A cut that counted characters instead of bytes would leave the line too long.
        const QByteArray long_ = encodeReply(Reply{9, {}, {}, true, QString(MaxLine, QChar(0x00c5))});
        QVERIFY(long_.size() <= MaxLine && long_.endsWith('\n') && long_.count('\n') == 1);
        QVERIFY(decodeReply(long_));
        QVERIFY(!decodeReply("refused 9 \n"));   // a refusal says why
    }

    // The viewer beside the program wins over one on PATH, also when it cannot
    // be run: that one is meant, and the caller says what is wrong with it.
    void findViewer_data()
    {
        QTest::addColumn<bool>("besideExecutable");
        QTest::addColumn<bool>("besidePlain");
        QTest::addColumn<bool>("onPath");
        QTest::addColumn<QString>("found");
        QTest::newRow("beside") << true << false << true << "app";
        QTest::newRow("path") << false << false << true << "path";
        QTest::newRow("beside not executable") << false << true << true << "app";
        QTest::newRow("none") << false << false << false << "";
    }
    // Lays out app and path as the row asks, points PATH at the second alone, and compares what is
    // found with the full path expected.
    void findViewer()
    {
        QFETCH(bool, besideExecutable);
        QFETCH(bool, besidePlain);
        QFETCH(bool, onPath);
        QFETCH(QString, found);
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("app"));
        QDir(root.path()).mkpath(QStringLiteral("path"));
        const auto exe = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const auto plain = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // Either column puts a file beside the program; they differ only in whether its owner may
        // run it.
        if (besideExecutable || besidePlain)
            writeFile(root.filePath(QStringLiteral("app/omenwick-help")), "#!/bin/sh\n", besideExecutable ? exe : plain);
        if (onPath)
            writeFile(root.filePath(QStringLiteral("path/omenwick-help")), "#!/bin/sh\n", exe);
        // The environment is shared by the whole process. The old value goes back before the
        // comparison, since a failed QCOMPARE would leave the function with PATH still changed.
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", root.filePath(QStringLiteral("path")).toLocal8Bit());
        // The full name is needed: inside the class the plain name means this test slot, which
        // hides the function of the library.
        const QString viewer = omenwick::help::findViewer(root.filePath(QStringLiteral("app")));
        qputenv("PATH", oldPath);
        QCOMPARE(viewer, found.isEmpty() ? QString() : root.filePath(found + QStringLiteral("/omenwick-help")));
    }
};

// Starts a QCoreApplication and no GUI, so the test runs without a display. The moc file has to be
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestHelpFile)
#include "tst_helpfile.moc"
