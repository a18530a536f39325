// The viewer's window in this process: topics, links, history keys, finding
// and searching, zoom, the title, the keyboard, and what it does when the
// help file is missing.

#include "helpviewer/HelpWindow.h"
#include "helpviewer/PageAccessible.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

using namespace omenwick::help;

// Drives a HelpWindow inside the test process and checks what a user, the calling program or a
// screen reader gets from it. A test builds its own window over a folder of help files, sends
// requests through handle(), may then press keys, emit anchorClicked or call the browser, and
// reads the result from the Reply, the widgets and any open message box. Tests share one temporary
// folder, which initTestCase() must fill first, and the process's top-level widgets, so cleanup()
// closes message boxes between them. The _data functions supply the rows that QFETCH reads by
// column name.
Q_DECLARE_METATYPE(omenwick::help::TopicKey)
Q_DECLARE_METATYPE(omenwick::help::Request)
Q_DECLARE_METATYPE(QList<int>)

namespace {

// The default name is that of the copy made in initTestCase(), so a number alone is enough for a
// request that should find its file. Tests of failing requests pass a name of their own.
Request context(quint32 n, const QString &file = QStringLiteral("OMENWICK.HLP"))
{
    return Request{Command::Context, n, file};
}

// Only a visible box counts: one that is closed but not yet deleted is passed over. A null result
// means that no message is up, and several tests check for exactly that.
QMessageBox *openMessage()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

void closeMessages()
{
    // close() hides the box, so the next openMessage() call finds another one or none, and the
    // loop ends.
    while (QMessageBox *box = openMessage())
        box->close();
    // Closed boxes that wait for deleteLater() are deleted here by hand, because no event loop
    // runs between tests to do it. Otherwise messageBoxes(), which counts hidden boxes too, could
    // count one left by an earlier test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file is closed, and its bytes written out, when f goes out of scope, so a caller can
    // load it as soon as this returns. Truncate lets a test write the same path twice without
    // keeping the tail of a longer first version.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A help file whose words are known, for the search, with a title that
// reads like markup.
const QByteArray SearchFile = "@omenwick-help 1\n"
                              "@topic contents Fixture Help\n"
                              "<p>Start with <a href=\"topic:1\">Cards</a>.</p>\n"
                              "@topic 1 Cards\n"
                              "<p>Deal the cards &amp; read them.</p>\n"
                              "@topic 2 Dice\n"
                              "<p>Throw the dice; their <b>sum</b> picks a sentence.</p>\n"
                              "@topic 3 Cards and dice\n"
                              "<p>Both at once.</p>\n"
                              "@topic 4 <b>Bold</b> [*] & <img src=x>\n"
                              "<p>Marked up.</p>\n"
                              "@see 1\n";

// Pixels that changed enough to be seen, not a shade of the selection.
int visiblyChanged(const QImage &a, const QImage &b)
{
    // Images of different sizes cannot be compared pixel by pixel, so the whole of the first one
    // counts as changed.
    if (a.size() != b.size())
        return a.width() * a.height();
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            // The largest difference of the three channels decides, and the comparison adds 0 or
            // 1. From (200, 100, 50) to (200, 140, 50) the difference is 40 and the pixel is not
            // counted; to (200, 150, 50) it is 50 and the pixel is.
            changed += std::max({qAbs(p.red() - q.red()), qAbs(p.green() - q.green()), qAbs(p.blue() - q.blue())}) >= 48;
        }
    return changed;
}

// Counts hidden boxes as well as visible ones, unlike openMessage(), so that boxes that were
// closed but never deleted show up in the number.
int messageBoxes()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<QMessageBox *>(w) != nullptr;
    return n;
}

// Key presses written as "F3 S+F3 C++ Esc": S+ is Shift, C+ is Ctrl.
void press(QWidget *target, const QString &keys)
{
    // The key names a row may use. A new name has to be added here first, since the lookup below
    // fails the test for one it does not know.
    static const QHash<QString, Qt::Key> names{{"F3", Qt::Key_F3}, {"Esc", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
                                               {"+", Qt::Key_Plus}, {"-", Qt::Key_Minus}, {"=", Qt::Key_Equal},
                                               {"0", Qt::Key_0}, {"F", Qt::Key_F}, {"Return", Qt::Key_Return}};
    for (QString key : keys.split(u' ', Qt::SkipEmptyParts)) {
        Qt::KeyboardModifiers mods;
        // Takes modifier prefixes off the front until none is left. "C++" starts with "C+" and is
        // longer than two characters, so it becomes Ctrl and the key "+"; "C+-" becomes Ctrl and
        // "-". The size check keeps a bare "C+" from being cut down to an empty key name.
        for (;;) {
            if (key.startsWith(u"S+") && key.size() > 2)
                mods |= Qt::ShiftModifier;
            else if (key.startsWith(u"C+") && key.size() > 2)
                mods |= Qt::ControlModifier;
            else
                break;
            key = key.mid(2);
        }
        QVERIFY2(names.contains(key), qPrintable(key));
        // Looked up anew for each key, because a key can move the focus: after Esc has closed the
        // find bar, the next key has to go where the focus went. The target serves only when
        // nothing has the focus.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : target;
        QTest::keyClick(focus, names.value(key), mods);
    }
}

} // namespace

// Qt Test runs the private slots that return void and take no arguments, in the order they are
// declared, once for each row of the matching _data function. m_data lives as long as the test
// object; its top level holds the program's own help file, and tests that need other contents
// write to subfolders of it or to temporary folders of their own.
class TestHelpWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase() stops the whole run, which is right here: without the
        // copied file nearly every test would fail for the same reason.
        QVERIFY(m_data.isValid());
        QVERIFY(QFile::copy(QStringLiteral(OMENWICK_HLP_SOURCE), m_data.filePath(QStringLiteral("OMENWICK.HLP"))));
    }

    // Runs after every row, also after one that failed halfway, so a message left open by one row
    // is not taken by openMessage() for the next row's.
    void cleanup() { closeMessages(); }

    // Qt Test does not run this as a test, because it returns a value. It can be called any number
    // of times: mkpath() succeeds for a folder that exists, and the file is written over with the
    // same bytes.
    QString searchFolder()
    {
        const QString folder = m_data.filePath(QStringLiteral("search"));
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/OMENWICK.HLP"), SearchFile);
        return folder;
    }

    void showsTheRequestedTopic_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<TopicKey>("shown");
        QTest::newRow("contents") << Request{Command::Contents, 0, "OMENWICK.HLP"} << TopicKey::contents();
        // Each number has to be a topic of the program's own help file, because the test looks up
        // its title there. addRow() builds the row's name from the format, such as "context 12".
        for (const quint32 n : {1u, 2u, 3u, 4u, 12u, 15u})
            QTest::addRow("context %u", n) << context(n) << TopicKey::number(n);
        // A number the file lacks shows the contents, and says so.
        QTest::newRow("unknown number") << context(99) << TopicKey::contents();
    }
    // Shows one topic in a new window and checks that the window, the Reply and the page agree on
    // it. The expected title comes from loading the file named in the Reply, so a change to a
    // title in the help file needs no change here.
    void showsTheRequestedTopic()
    {
        QFETCH(Request, request);
        QFETCH(TopicKey, shown);
        HelpWindow window({m_data.path()});
        const Reply reply = window.handle(request);
        QVERIFY(window.isVisible());
        // Whole on the screen, also at twice the scale.
        QVERIFY(window.screen()->availableGeometry().contains(window.frameGeometry()));
        QCOMPARE(window.currentTopic(), std::optional<TopicKey>(shown));
        QCOMPARE(reply.topic, shown.toString());
        QCOMPARE(reply.path, m_data.filePath(QStringLiteral("OMENWICK.HLP")));
        QCOMPARE(reply.pid, QCoreApplication::applicationPid());
        const auto file = HelpFile::load(reply.path);
        QVERIFY(file);
        // The page starts with the topic's title as its heading.
        QVERIFY(window.browser()->toPlainText().startsWith(file->topic(shown)->title));
        QMessageBox *box = openMessage();
        // 99 is the one number in the rows that the file lacks, and so the one that must bring up
        // a message. For the others this also checks that no box appeared.
        QCOMPARE(box != nullptr, request.context == 99);
        if (box)
            QVERIFY(box->text().contains(QStringLiteral("99")));
    }

    // Links between topics, then back and forward by keyboard and toolbar.
    void followsLinksAndHistory()
    {
        // Starts at the contents and keeps one history through the whole test, so every step
        // depends on the ones before it. The actions are found by object name, which is therefore
        // part of what the window must keep.
        HelpWindow window({m_data.path()});
        window.handle(Request{Command::Contents, 0, "OMENWICK.HLP"});
        // Key presses that work as shortcuts are delivered only in an active window, so the tests
        // that send them wait for this first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *back = window.findChild<QAction *>(QStringLiteral("Back"));
        auto *forward = window.findChild<QAction *>(QStringLiteral("Forward"));
        auto *contents = window.findChild<QAction *>(QStringLiteral("Contents"));
        QVERIFY(back && forward && contents);
        QVERIFY(!back->isEnabled());

        // Emitting the signal stands for a click on a link, without having to find where the link
        // is drawn.
        emit window.browser()->anchorClicked(QUrl(QStringLiteral("topic:2")));
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(2)));
        emit window.browser()->anchorClicked(QUrl(QStringLiteral("topic:21")));
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(21)));
        QVERIFY(back->isEnabled());
        QVERIFY(!forward->isEnabled());

        // The history is now contents, 2, 21 with 21 shown. Alt+Left goes to 2 and Backspace to
        // the contents, where back has nothing left; Alt+Right goes to 2 again and the forward
        // action to 21.
        QTest::keyClick(window.browser(), Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(2)));
        QTest::keyClick(window.browser(), Qt::Key_Backspace);
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::contents()));
        QVERIFY(!back->isEnabled());
        QVERIFY(forward->isEnabled());
        QTest::keyClick(window.browser(), Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(2)));
        forward->trigger();
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(21)));
        // The Contents action adds an entry instead of going back to the first one. That is why,
        // after the request for topic 4, one step back arrives at the contents and not at 21.
        contents->trigger();
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::contents()));

        // A request from the program goes into the same history.
        window.handle(context(4));
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(4)));
        back->trigger();
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::contents()));
    }

    // A link out of the help file does nothing, and nothing is loaded from it.
    void refusesOutsideLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("http") << "http://example.com/";
        QTest::newRow("https") << "https://example.com/";
        // The path of the page is known only once the test has made its temporary folder, so the
        // row holds a marker that the test replaces with a file URL.
        QTest::newRow("file") << "@FILE@";
        QTest::newRow("mailto") << "mailto:someone@example.com";
        QTest::newRow("relative") << "OMENWICK.HLP";
        QTest::newRow("anchor") << "#ctx2";
        QTest::newRow("missing topic") << "topic:99";
    }
    // Checks a refused link from two sides: following it must change neither topic, page nor
    // history, and asking the browser to load it as a resource must give nothing. The file row
    // points at a page that does exist, so an empty result there cannot come from a missing file.
    void refusesOutsideLinks()
    {
        QFETCH(QString, url);
        QTemporaryDir outside;
        const QString page = outside.filePath(QStringLiteral("page.html"));
        writeFile(page, "<html><body><h1>Outside</h1></body></html>");
        const QUrl target = url == u"@FILE@" ? QUrl::fromLocalFile(page) : QUrl(url);

        HelpWindow window({m_data.path()});
        window.handle(context(2));
        // Taken after topic 2 is shown and before the link is followed. Comparing the HTML also
        // catches a change that leaves the topic's number as it was.
        const QString before = window.browser()->toHtml();
        emit window.browser()->anchorClicked(target);
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(2)));
        QCOMPARE(window.browser()->toHtml(), before);
        // Only one topic has been shown, so a way back would mean that the refused link had made
        // an entry in the history.
        QVERIFY(!window.browser()->isBackwardAvailable());
        QVERIFY(window.statusBar()->currentMessage().contains(QStringLiteral("not followed")));
        // HTML, pictures and style sheets are the kinds of resource a page can ask for by itself
        // while it is laid out, without anyone clicking.
        for (const int type : {int(QTextDocument::HtmlResource), int(QTextDocument::ImageResource),
                               int(QTextDocument::StyleSheetResource)})
            QVERIFY(window.browser()->loadResource(type, target).isNull());
    }

    // Run from a folder that holds a decoy: the window reports the missing
    // file by name, shows nothing, and reads nothing from the current folder.
    void missingFileIsReportedByName()
    {
        // Two folders are needed: the current one, which holds a readable file of the right name,
        // and an empty one, which is the only proper folder the window is given.
        QTemporaryDir cwd, empty;
        writeFile(cwd.filePath(QStringLiteral("OMENWICK.HLP")),
                  "@omenwick-help 1\n@topic contents Decoy\n@topic 1 Decoy\n");
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd.path()));
        // "." and the empty string would both lead to the current folder if they were used as they
        // stand, and the decoy would be found. The window has to pass over both.
        HelpWindow window({empty.path(), QStringLiteral("."), QString()});
        QSignalSpy nothing(&window, &HelpWindow::nothingToShow);
        const Reply reply = window.handle(context(1));
        // Put back before the checks, because a failing check returns at once and would leave the
        // following tests running in a temporary folder that has been deleted.
        QDir::setCurrent(before);

        QCOMPARE(reply.topic, QStringLiteral("none"));
        QCOMPARE(reply.path, QString());
        QVERIFY(!window.isVisible());
        QVERIFY(!window.currentTopic());
        QVERIFY(!window.browser()->toPlainText().contains(QStringLiteral("Decoy")));
        QMessageBox *box = openMessage();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Cannot find the help file OMENWICK.HLP."));
        // Its picture is drawn for the screen's scale (run at 2x as well), not
        // a bitmap scaled up; its button has no bitmap either.
        const qreal ratio = box->devicePixelRatioF();
        // The style gives the icon's side in logical pixels. With a side of 32 on a screen of
        // ratio 2 the pixmap must be 64 by 64 and carry the ratio 2, so that it still takes up 32
        // on the screen.
        const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
        QCOMPARE(box->iconPixmap().devicePixelRatio(), ratio);
        QCOMPARE(box->iconPixmap().size(), QSize(side, side) * ratio);
        for (QAbstractButton *button : box->buttons())
            QVERIFY(button->icon().isNull());
        // The signal must wait until the message has been dismissed. Coming earlier, it would say
        // that there is nothing to show while the user is still reading why.
        QCOMPARE(nothing.count(), 0);
        box->accept();
        // With no window up, dismissing the message leaves nothing to show.
        QTRY_COMPARE(nothing.count(), 1);
    }

    // A missing or broken file asked for later keeps the open topic.
    void laterFailureKeepsTheOpenTopic_data()
    {
        // The rows cover a file that is not there, two names that are not accepted as help file
        // names, and a file that is found but cannot be read as one.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "OTHER.HLP" << "Cannot find the help file OTHER.HLP.";
        QTest::newRow("folder part") << "../OMENWICK.HLP" << "../OMENWICK.HLP is not the name of a help file";
        QTest::newRow("not a help file") << "omenwick-help" << "omenwick-help is not the name of a help file";
        QTest::newRow("broken") << "BROKEN.HLP" << "BROKEN.HLP cannot be used: line 1";
    }
    void laterFailureKeepsTheOpenTopic()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        // Written for every row although only one asks for it. It stays in m_data for later tests,
        // which is harmless because files are asked for by name.
        writeFile(m_data.filePath(QStringLiteral("BROKEN.HLP")), "not a help file\n");
        HelpWindow window({m_data.path()});
        QSignalSpy nothing(&window, &HelpWindow::nothingToShow);
        window.handle(context(3));
        // The failing request asks for topic 1 while topic 3 is open, so the Reply shows which of
        // them won: it has to name 3, the topic still on the screen.
        const Reply reply = window.handle(context(1, file));
        QCOMPARE(reply.topic, QStringLiteral("3"));
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(3)));
        QMessageBox *box = openMessage();
        QVERIFY(box);
        QVERIFY2(box->text().contains(message), qPrintable(box->text()));
        box->accept();
        // Gives the event loop time to deliver a signal that is sent late. Without the wait the
        // count of 0 would hold even if nothingToShow were on its way.
        QTest::qWait(10);
        QCOMPARE(nothing.count(), 0);
        QVERIFY(window.isVisible());
    }

    // An edited help file is read again; an unchanged one keeps its history.
    void readsAnEditedFileAgain()
    {
        // Uses a folder of its own, because the test changes a file named OMENWICK.HLP and the
        // copy in m_data serves the other tests.
        QTemporaryDir data;
        const QString path = data.filePath(QStringLiteral("OMENWICK.HLP"));
        writeFile(path, "@omenwick-help 1\n@topic contents Old\n@topic 1 One\n");
        HelpWindow window({data.path()});
        window.handle(Request{Command::Contents, 0, "OMENWICK.HLP"});
        window.handle(context(1));
        window.handle(Request{Command::Contents, 0, "OMENWICK.HLP"});
        // Three requests for the same unchanged file have made a history with a way back. If the
        // window read the file anew at each request, that history would be gone.
        QVERIFY(window.browser()->isBackwardAvailable());
        QVERIFY(window.browser()->toPlainText().startsWith(QStringLiteral("Old")));

        writeFile(path, "@omenwick-help 1\n@topic contents New\n@topic 1 One\n");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Both versions have the same length, since "Old" and "New" have three letters each, and
        // they are written moments apart. Moving the time a minute ahead makes sure that the
        // change can be told from the file's modification time.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        f.close();
        window.handle(Request{Command::Contents, 0, "OMENWICK.HLP"});
        QVERIFY(window.browser()->toPlainText().startsWith(QStringLiteral("New")));
        // The entries made for the old version are dropped with it, so back cannot lead to a page
        // of a file that has since been replaced.
        QVERIFY(!window.browser()->isBackwardAvailable());
    }

    // Ctrl+F finds in the page; F3 and Shift+F3 go from hit to hit and wrap
    // at the ends; Esc closes the bar and takes the marks away.
    void findInPage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("current");   // 1-based; -1 the last; 0 none
        QTest::addColumn<bool>("open");
        // Typing already selects hit 1, and the keys count from there: "F3 F3" ends at hit 3, "F3
        // F3 S+F3" at 2, and one Shift+F3 goes back over the start to the last.
        QTest::newRow("first hit") << "card" << "" << 1 << true;
        QTest::newRow("case-insensitive") << "CARD" << "" << 1 << true;
        QTest::newRow("F3") << "card" << "F3 F3" << 3 << true;
        QTest::newRow("Enter in the field") << "card" << "Return" << 2 << true;
        QTest::newRow("Shift+F3 wraps to the last") << "card" << "S+F3" << -1 << true;
        QTest::newRow("F3 and back") << "card" << "F3 F3 S+F3" << 2 << true;
        QTest::newRow("no hit") << "zzzq" << "F3" << 0 << true;
        QTest::newRow("Esc") << "card" << "F3 Esc" << 0 << false;
    }
    // Opens the find bar by key, types the text and presses the row's keys, then compares the
    // browser's selection with hits counted from the page's plain text.
    void findInPage()
    {
        QFETCH(QString, text);
        QFETCH(QString, keys);
        QFETCH(int, current);
        QFETCH(bool, open);
        HelpWindow window({m_data.path()});
        window.handle(context(2));
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *bar = window.findChild<QWidget *>(QStringLiteral("FindBar"));
        auto *field = window.findChild<QLineEdit *>(QStringLiteral("FindText"));
        auto *status = window.findChild<QLabel *>(QStringLiteral("FindStatus"));
        QVERIFY(bar && field && status);
        QVERIFY(!bar->isVisible());

        QTest::keyClick(window.browser(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, text);
        press(&window, keys);

        // Where the hits are, found here independently of the bar.
        const QString page = window.browser()->toPlainText();
        QList<int> hits;
        // Goes on after the end of each hit, so hits do not overlap. The offsets can be compared
        // with cursor positions because the plain text has one character for each position in the
        // document.
        for (qsizetype at = page.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
             at = page.indexOf(text, at + text.size(), Qt::CaseInsensitive))
            hits << int(at);
        // The last hit's number depends on the help file's text, so the row says -1 and the number
        // is filled in here.
        if (current < 0)
            current = int(hits.size());
        QCOMPARE(bar->isVisible(), open);
        const QTextCursor selected = window.browser()->textCursor();
        if (current == 0) {
            QVERIFY(!selected.hasSelection());
            if (open)
                QCOMPARE(status->text(), QStringLiteral("No match"));
            else {
                QVERIFY(window.browser()->extraSelections().isEmpty());
                QCOMPARE(QApplication::focusWidget(), window.browser());
            }
            return;
        }
        // With more than three hits, the first, second, third and last are four different places.
        // With fewer, a row that should wrap could pass by landing on the wrong one.
        QVERIFY(hits.size() > 3);
        QCOMPARE(selected.selectionStart(), hits[current - 1]);
        QCOMPARE(selected.selectedText().toLower(), text.toLower());
        QCOMPARE(status->text(), QStringLiteral("%1 of %2").arg(current).arg(hits.size()));
        // Every other hit is marked.
        QCOMPARE(window.browser()->extraSelections().size(), hits.size() - 1);
    }

    // The search lists the topics that hold every word, those with the words
    // in their title first; choosing one shows it.
    void searchAllTopics_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("summary");
        // Topics 1 and 3 have the word in their titles and come first, in the file's order; the
        // contents topic has it only in its text and comes last, though it stands first in the
        // file. Topic 4 refers to Cards only through its @see line and is not listed.
        QTest::newRow("one word") << "cards" << QStringList{"Cards", "Cards and dice", "Fixture Help"} << "3 topics found";
        QTest::newRow("two words, any case") << "DICE throw" << QStringList{"Dice"} << "1 topic found";
        QTest::newRow("words in any order") << "dice cards" << QStringList{"Cards and dice"} << "1 topic found";
        QTest::newRow("inside markup") << "sum" << QStringList{"Dice"} << "1 topic found";
        QTest::newRow("an entity decoded") << "cards & read" << QStringList{"Cards"} << "1 topic found";
        QTest::newRow("no tag names") << "href" << QStringList{} << "No topic holds all of these words.";
        QTest::newRow("not every word") << "dice zzzq" << QStringList{} << "No topic holds all of these words.";
        QTest::newRow("nothing typed") << "  " << QStringList{} << "";
    }
    // Starts at topic 4, which no row expects to find, so that a title seen after Enter must come
    // from the search. An empty summary stands for a hidden panel, and that row ends early.
    void searchAllTopics()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, titles);
        QFETCH(QString, summary);
        HelpWindow window({searchFolder()});
        window.handle(context(4));
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *field = window.findChild<QLineEdit *>(QStringLiteral("SearchField"));
        auto *panel = window.findChild<QWidget *>(QStringLiteral("SearchPanel"));
        auto *results = window.findChild<QListWidget *>(QStringLiteral("SearchResults"));
        auto *label = window.findChild<QLabel *>(QStringLiteral("SearchSummary"));
        QVERIFY(field && panel && results && label);

        QTest::keyClick(window.browser(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, query);
        QStringList listed;
        for (int row = 0; row < results->count(); ++row)
            listed << results->item(row)->text();
        QCOMPARE(listed, titles);
        // The panel also opens when nothing is found, to say so. It stays hidden only while there
        // is no word to search for.
        QCOMPARE(panel->isVisible(), !summary.isEmpty());
        if (summary.isEmpty())
            return;
        QCOMPARE(label->text(), summary);

        // Enter shows the first topic found; Esc closes the results.
        QTest::keyClick(field, Qt::Key_Return);
        if (!titles.isEmpty()) {
            // The first line of the page's plain text is the topic's heading, so this tells which
            // topic the list's first entry has opened.
            QCOMPARE(window.browser()->toPlainText().section(u'\n', 0, 0), titles.first());
            QCOMPARE(QApplication::focusWidget(), results);
        }
        // Sent to whatever has the focus: the results after a topic was opened, or another widget
        // of the search when nothing was found. Escape must close the panel from either place.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
        QVERIFY(field->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), window.browser());
    }

    // Esc empties the search field, and its clear button goes with the text.
    void escapeHidesTheClearButton()
    {
        HelpWindow window({searchFolder()});
        window.handle(context(1));
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *field = window.findChild<QLineEdit *>(QStringLiteral("SearchField"));
        QVERIFY(field);
        // The button and its action are made inside QLineEdit and are reached only by the object
        // name Qt gives the action. A Qt that renamed it would fail at the QVERIFY below, not
        // later.
        QToolButton *clear = nullptr;
        for (auto *b : field->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->objectName() == u"_q_qlineeditclearaction")
                clear = b;
        QVERIFY(clear);
        QTest::keyClick(window.browser(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClicks(field, QStringLiteral("dice"));
        // Qt fades the button in and out.
        QTRY_COMPARE(clear->property("opacity").toReal(), 1.0);
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(field->text().isEmpty());
        QTRY_COMPARE(clear->property("opacity").toReal(), 0.0);
    }

    // The keys that scroll a page, from the middle of a long topic.
    void keysScrollThePage_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("to");   // top, bottom, up, down
        QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << "top";
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier) << "bottom";
        QTest::newRow("Home") << int(Qt::Key_Home) << 0 << "top";
        QTest::newRow("End") << int(Qt::Key_End) << 0 << "bottom";
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0 << "up";
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << "down";
        QTest::newRow("Space") << int(Qt::Key_Space) << 0 << "down";
    }
    // The bar starts in the middle so that there is room to move both ways; from an end, half of
    // the rows could not be told from a key that does nothing.
    void keysScrollThePage()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, to);
        HelpWindow window({m_data.path()});
        window.handle(context(2));
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QScrollBar *bar = window.browser()->verticalScrollBar();
        // Needs a topic clearly longer than the window. If topic 2 were cut short, the test would
        // stop here instead of comparing positions that are nearly the same.
        QVERIFY(bar->maximum() > 100);
        const int middle = bar->maximum() / 2;
        bar->setValue(middle);
        QTest::keyClick(window.browser(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (to == u"top")
            QCOMPARE(bar->value(), 0);
        else if (to == u"bottom")
            QCOMPARE(bar->value(), bar->maximum());
        else
            QVERIFY2(to == u"up" ? bar->value() < middle : bar->value() > middle, qPrintable(QString::number(bar->value())));
    }

    // Headings are drawn at the page style's sizes, not at Qt's own multiples
    // of the text size; the "See also" heading is as small as its links.
    void headingsTakeTheStyleSizes_data()
    {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<int>("zoom");
        QTest::newRow("title") << "A card reading" << 16.0 << 100;
        QTest::newRow("section") << "Dealing the cards" << 12.0 << 100;
        QTest::newRow("see also") << "See also" << 9.0 << 100;
        // The sizes follow the zoom: 9 points at 150% are 13.5.
        QTest::newRow("see also, zoomed") << "See also" << 13.5 << 150;
    }
    void headingsTakeTheStyleSizes()
    {
        QFETCH(QString, heading);
        QFETCH(qreal, points);
        QFETCH(int, zoom);
        HelpWindow window({m_data.path()});
        window.handle(context(2));
        window.browser()->setZoom(zoom);
        // Through history as well: back and forward show the page anew.
        emit window.browser()->anchorClicked(QUrl(QStringLiteral("topic:1")));
        window.browser()->backward();
        // Takes the first block with the heading's text and then requires it to be a heading, so a
        // paragraph with the same words further up would fail the test rather than be measured.
        QTextBlock block = window.browser()->document()->begin();
        while (block.isValid() && block.text().simplified() != heading)
            block = block.next();
        QVERIFY(block.isValid());
        QVERIFY(block.blockFormat().headingLevel() > 0);
        // A heading can consist of several pieces with formats of their own, and each of them must
        // have the size.
        for (auto it = block.begin(); !it.atEnd(); ++it)
            QCOMPARE(it.fragment().charFormat().font().pointSizeF(), points);
    }

    // A table has a line round every cell, and its rows stand a line of text
    // with its padding apart, at any zoom: Qt 6.8 draws a collapsed border
    // only round a cell with a border of its own, and its lines of text lost
    // the font's line gap.
    void tablesKeepTheirGrid_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::newRow("100%") << 100;
        QTest::newRow("200%") << 200;
    }
    // Works on a picture of the page, since the document's structure does not tell whether a
    // border is really drawn. The size of the grid is measured from the lines found in the
    // picture.
    void tablesKeepTheirGrid()
    {
        QFETCH(int, zoom);
        const QString folder = m_data.filePath(QStringLiteral("table"));
        QDir().mkpath(folder);
        // As the help file writes its tables; small enough to be seen whole.
        writeFile(folder + QStringLiteral("/OMENWICK.HLP"),
                  "@omenwick-help 1\n@topic contents Sums\n"
                  "<table class=\"sums\" cellspacing=\"0\" cellpadding=\"0\" border=\"1\">\n"
                  "<tr><th>Total</th><th>Ways</th></tr>\n"
                  "<tr><td align=\"right\">3</td><td align=\"right\">1</td></tr>\n"
                  "<tr><td align=\"right\">10</td><td align=\"right\">27</td></tr>\n"
                  "</table>\n<p>After the table.</p>\n");
        HelpWindow window({folder});
        window.handle(Request{Command::Contents, 0, QStringLiteral("OMENWICK.HLP")});
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.browser()->setZoom(zoom);
        const QImage shot = window.browser()->viewport()->grab().toImage();
        const qreal scale = shot.devicePixelRatio();

        // The table is where the border's colour is; its lines run right
        // across it. Where each starts, in the page's pixels.
        const QRgb border = qRgb(0xdc, 0xc6, 0xd1);
        // Grows to the smallest rectangle that holds every pixel of the border's colour. That
        // works because the page has nothing else in this colour; a fixture that used it elsewhere
        // would stretch the rectangle.
        QRect table;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) == border)
                    table |= QRect(x, y, 1, 1);
        QVERIFY2(!table.isEmpty(), "no line of the table's to be seen");
        // A table that reaches the last pixel column or row may be cut off there, and its missing
        // lines would look like a drawing fault.
        QVERIFY2(table.right() < shot.width() - 1 && table.bottom() < shot.height() - 1, "the table is not wholly in view");
        // Finds the lines in one direction and returns where each begins, counted from the table's
        // edge. With across it goes down the pixel rows, otherwise along the pixel columns.
        const auto lines = [&](bool across) {
            QList<qreal> starts;
            const int count = across ? table.height() : table.width(), length = across ? table.width() : table.height();
            bool inLine = false;
            for (int i = 0; i < count; ++i) {
                int inked = 0;
                for (int j = 0; j < length; ++j)
                    inked += (across ? shot.pixel(table.left() + j, table.top() + i)
                                     : shot.pixel(table.left() + i, table.top() + j)) == border;
                // Nine tenths of the length must have the border's colour. A pixel row through the
                // cells meets only the upright lines, a few pixels in all, and stays far below
                // that.
                const bool line = inked >= length * 9 / 10;
                // Only the first pixel row of a line is noted, so a thick line counts once. On a
                // screen of ratio 2, a line on device rows 44 and 45 gives the single start 22.
                if (line && !inLine)
                    starts << i / scale;
                inLine = line;
            }
            return starts;
        };
        const QList<qreal> rows = lines(true), columns = lines(false);
        // Three rows have four lines round and between them, and two columns have three.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(columns.size(), 3);
        // A row: its line of 17 pixels, 2 of padding above and below, and the
        // line between it and the next, at 100%.
        for (int row = 0; row + 1 < rows.size(); ++row)
            QVERIFY2(qAbs(rows[row + 1] - rows[row] - 22.0 * zoom / 100) < 1,
                     qPrintable(QStringLiteral("row %1 is %2 pixels high").arg(row).arg(rows[row + 1] - rows[row])));
    }

    // Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel step through the sizes,
    // and the headings grow with the text.
    void zoomKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("wheel");   // angle deltas, with Ctrl
        QTest::addColumn<int>("percent");
        // The rows follow the sizes 80, 90, 100, 110 and 125, with 50 at the bottom. The third and
        // fourth presses of minus go on down, and the last of the seven must not pass 50.
        QTest::newRow("Ctrl+plus") << "C++" << QList<int>{} << 110;
        QTest::newRow("Ctrl+plus twice") << "C++ C++" << QList<int>{} << 125;
        QTest::newRow("Ctrl+= as plus") << "C+=" << QList<int>{} << 110;
        QTest::newRow("Ctrl+minus") << "C+-" << QList<int>{} << 90;
        QTest::newRow("smallest") << "C+- C+- C+- C+- C+- C+- C+-" << QList<int>{} << 50;
        QTest::newRow("Ctrl+0") << "C++ C++ C++ C+0" << QList<int>{} << 100;
        QTest::newRow("wheel up") << "" << QList<int>{120} << 110;
        QTest::newRow("wheel down twice") << "" << QList<int>{-120, -120} << 80;
        // 120 is the turn of one wheel notch and makes one step. A touchpad sends smaller turns
        // that have to be added up: 40 + 40 + 30 + 10 is 120, so four events make a single step.
        QTest::newRow("touchpad turns") << "" << QList<int>{40, 40, 30, 10} << 110;
        // Two presses of minus lead to 80, and 240 in one event counts as two notches: 90, then
        // 100.
        QTest::newRow("keys then wheel") << "C+- C+-" << QList<int>{240} << 100;
    }
    // Measures both fonts before anything is zoomed and compares them with the same fonts
    // afterwards, so the test needs no fixed sizes. With a body of 10 points, 125% must give 12.5.
    void zoomKeys()
    {
        QFETCH(QString, keys);
        QFETCH(QList<int>, wheel);
        QFETCH(int, percent);
        HelpWindow window({m_data.path()});
        window.handle(context(2));
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto headingSize = [&] {
            return QTextCursor(window.browser()->document()->begin()).block().charFormat().font().pointSizeF();
        };
        auto bodySize = [&] { return window.browser()->document()->defaultFont().pointSizeF(); };
        const qreal heading = headingSize(), body = bodySize();
        // Makes sure that the heading has a size of its own to start with; were it as large as the
        // text, the check that it grows would say little.
        QVERIFY(heading > body * 1.3);

        press(window.browser(), keys);
        QWidget *viewport = window.browser()->viewport();
        const QPointF at = viewport->rect().center();
        for (const int delta : wheel) {
            QWheelEvent turn(at, viewport->mapToGlobal(at), {}, QPoint(0, delta), Qt::NoButton, Qt::ControlModifier,
                             Qt::NoScrollPhase, false);
            // sendEvent() delivers at once, so the event may live on the stack and its effect is
            // there when the next turn is sent.
            QApplication::sendEvent(viewport, &turn);
        }
        QCOMPARE(window.browser()->zoom(), percent);
        QCOMPARE(bodySize(), body * percent / 100);
        QVERIFY(qAbs(headingSize() - heading * percent / 100) < 0.05);
        auto *level = window.findChild<QLabel *>(QStringLiteral("ZoomLevel"));
        QVERIFY(level);
        // The label shows only a zoom other than 100%, so Ctrl+0 also has to take it away.
        QCOMPARE(level->isVisible(), percent != 100);
        if (percent != 100)
            QCOMPARE(level->text(), QStringLiteral("Zoom %1%").arg(percent));
    }

    // The title names the topic shown, however it was reached; text from the
    // file is shown as it is written.
    void titleNamesTheTopic_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("accessibleName");
        // The contents topic bears the program's title itself, so its window title is not followed
        // by a second "Omenwick Help".
        QTest::newRow("contents") << "contents" << "Omenwick Help" << "Omenwick Help";
        QTest::newRow("request") << "2" << "A card reading - Omenwick Help" << "A card reading";
        QTest::newRow("link") << "2 link:21" << "Printing a reading - Omenwick Help" << "Printing a reading";
        QTest::newRow("back") << "2 link:21 back" << "A card reading - Omenwick Help" << "A card reading";
        QTest::newRow("back and forward") << "2 link:21 back forward" << "Printing a reading - Omenwick Help"
                                          << "Printing a reading";
        QTest::newRow("markup in the title") << "search:4" << "<b>Bold</b> [*] & <img src=x> - Omenwick Help"
                                             << "<b>Bold</b> [*] & <img src=x>";
    }
    void titleNamesTheTopic()
    {
        QFETCH(QString, way);
        QFETCH(QString, title);
        QFETCH(QString, accessibleName);
        // Steps are separated by spaces and run in order. The prefix "search:" chooses the folder
        // whose topic 4 has markup in its title, and the number after the colon is then requested
        // like any other.
        const bool fixture = way.startsWith(u"search:");
        HelpWindow window({fixture ? searchFolder() : m_data.path()});
        for (const QString &step : way.split(u' ')) {
            if (step == u"contents")
                window.handle(Request{Command::Contents, 0, "OMENWICK.HLP"});
            else if (step.startsWith(u"link:"))
                emit window.browser()->anchorClicked(QUrl(QStringLiteral("topic:") + step.mid(5)));
            else if (step == u"back")
                window.browser()->backward();
            else if (step == u"forward")
                window.browser()->forward();
            else
                window.handle(context(step.section(u':', -1).toUInt()));
        }
        QVERIFY(window.windowHandle());
        // Read from the native window, since windowTitle() returns the text before Qt has dealt
        // with "[*]", its mark for a modified document. Here the title must still hold "[*]" after
        // that.
        QCOMPARE(window.windowHandle()->title(), title);
        QCOMPARE(window.browser()->accessibleName(), accessibleName);
    }

    // Tab reaches the toolbar's buttons and the search field, forwards and
    // backwards, from the page and from the find bar.
    void tabReachesTheToolbar_data()
    {
        QTest::addColumn<bool>("fromFindBar");
        QTest::addColumn<bool>("backwards");
        QTest::newRow("Tab from the page") << false << false;
        QTest::newRow("Shift+Tab from the page") << false << true;
        QTest::newRow("Tab from the find bar") << true << false;
    }
    void tabReachesTheToolbar()
    {
        QFETCH(bool, fromFindBar);
        QFETCH(bool, backwards);
        HelpWindow window({m_data.path()});
        window.handle(context(1));
        // Following a link gives the window a way back, which enables the Back button. A disabled
        // button cannot take the focus, and for that reason Forward is not among the wanted ones.
        emit window.browser()->anchorClicked(QUrl(QStringLiteral("topic:2")));
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (fromFindBar)
            QTest::keyClick(window.browser(), Qt::Key_F, Qt::ControlModifier);
        auto *bar = window.findChild<QToolBar *>(QStringLiteral("Navigation"));
        QVERIFY(bar);
        QSet<QWidget *> wanted;
        for (const char *name : {"Contents", "Back"})
            wanted << bar->widgetForAction(window.findChild<QAction *>(QString::fromLatin1(name)));
        wanted << window.findChild<QLineEdit *>(QStringLiteral("SearchField"));
        // A lookup that failed by name would have put a null pointer in the set. It is caught
        // here, before the loop could run to its end without finding it.
        QVERIFY(!wanted.contains(nullptr));
        // The page's links take Tab first; a few dozen presses go round.
        for (int i = 0; i < 60 && !wanted.isEmpty(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            // Removing a widget that is not in the set does nothing, so links and other stops on
            // the way need no check. The loop ends as soon as the wanted ones have all been
            // reached.
            wanted.remove(QApplication::focusWidget());
        }
        QVERIFY(wanted.isEmpty());
    }

    // Whatever Tab reaches shows that it has the keys.
    void focusIsVisible_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Contents", "SearchField", "SearchResults", "SearchClose", "FindText", "FindPrevious",
                                 "FindNext", "FindClose"})
            QTest::newRow(name) << name;
    }
    // Opens the find bar and the search results first, so that every widget named in the rows is
    // on the screen at the same time and one setup serves them all.
    void focusIsVisible()
    {
        QFETCH(QString, name);
        HelpWindow window({searchFolder()});
        window.handle(context(1));
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.browser(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("SearchField")), QStringLiteral("cards"));
        QWidget *target = window.findChild<QWidget *>(name);
        // Contents is the name of an action, not of a widget; what takes the focus is the button
        // the toolbar made for it.
        if (auto *action = qobject_cast<QAction *>(window.findChild<QObject *>(name)))
            target = window.findChild<QToolBar *>()->widgetForAction(action);
        QVERIFY(target && target->isVisible());
        QVERIFY(target->focusPolicy() & Qt::TabFocus);

        // The focus goes to the page before the first picture, so that the target is surely
        // without it. The reason given is Tab because a style may draw its focus frame only for
        // the keyboard.
        window.browser()->setFocus(Qt::TabFocusReason);
        const QImage before = target->grab().toImage();
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        // A frame a pixel wide along one side, at the least.
        const int changed = visiblyChanged(before, target->grab().toImage());
        // A button of 80 by 24 pixels must change in at least 24 of them. visiblyChanged() leaves
        // out faint shades, so a slight tint over the whole button does not pass.
        QVERIFY2(changed >= std::min(target->width(), target->height()), qPrintable(QString::number(changed)));
    }

    // However many failing requests come in, one warning shows at a time;
    // once it is dismissed, the next failure shows again.
    void oneWarningAtATime_data()
    {
        QTest::addColumn<Request>("failing");
        QTest::addColumn<bool>("shown");   // a topic was shown before
        QTest::addColumn<int>("count");
        QTest::newRow("five missing files") << context(1, "GONE.HLP") << false << 5;
        QTest::newRow("a flood of missing files") << context(1, "GONE.HLP") << false << 1000;
        QTest::newRow("a flood while a topic shows") << context(1, "GONE.HLP") << true << 1000;
        QTest::newRow("missing topics") << context(99) << true << 200;
    }
    void oneWarningAtATime()
    {
        QFETCH(Request, failing);
        QFETCH(bool, shown);
        QFETCH(int, count);
        HelpWindow window({m_data.path()});
        QSignalSpy nothing(&window, &HelpWindow::nothingToShow);
        if (shown)
            window.handle(context(2));
        for (int i = 0; i < count; ++i) {
            window.handle(failing);
            // Lets events run now and then during a flood, as they would between real requests, so
            // boxes that are opened or deleted through the event loop get their chance to pile up.
            if (i % 100 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        // Counted with the hidden boxes, so a window that opens a box for each request and hides
        // the earlier ones fails as well.
        QCOMPARE(messageBoxes(), 1);
        QMessageBox *box = openMessage();
        QVERIFY(box);
        box->accept();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(messageBoxes(), 0);
        // However many requests failed, dismissing the one message tells once that nothing is
        // shown. With a topic on the screen it must not be told at all.
        QCOMPARE(nothing.count(), shown ? 0 : 1);
        // The dismissed box must not block later ones. The box opened here is closed by cleanup().
        window.handle(failing);
        QCOMPARE(messageBoxes(), 1);
    }

    // A file name from a request is shown as written: markup in it draws no
    // heading and loads no picture.
    void fileNameShownLiterally_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("heading") << "<h1>Big</h1>.HLP";
        QTest::newRow("picture") << "<img src=\"/etc/passwd\">.HLP";
        QTest::newRow("entity") << "A&amp;B.HLP";
        QTest::newRow("link") << "<a href=\"http://example.com\">here</a>";
    }
    // Compares the message's label with the exact text and then with a plain label of the same
    // font and wrapping, so that both the string and the way it is drawn are covered.
    void fileNameShownLiterally()
    {
        QFETCH(QString, file);
        HelpWindow window({m_data.path()});
        window.handle(context(2));
        window.handle(context(1, file));
        QMessageBox *box = openMessage();
        QVERIFY(box);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // This is the object name Qt gives the label inside a message box. The box's own format is
        // checked above, and this shows that it has reached the widget that draws the text.
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // Depending on the row, the name is either refused as a name or merely not found, and the
        // two messages differ. isHelpFileName() picks the one to expect.
        const QString message = isHelpFileName(file) ? missingFileMessage(file) : notHelpFileMessage(file);
        QCOMPARE(label->text(), message);
        // Laid out as the plain text: a heading or a picture would stand taller.
        QLabel plain;
        plain.setTextFormat(Qt::PlainText);
        plain.setText(message);
        plain.setFont(label->font());
        plain.setWordWrap(label->wordWrap());
        // Both labels are measured at the same width of 400, so they break their lines alike and
        // can differ in height only if the text was laid out differently.
        QCOMPARE(label->heightForWidth(400), plain.heightForWidth(400));
    }

    // A screen reader finds the page's headings and links as objects of their
    // own, in reading order, each with something to say; pressing a link
    // follows it. Written "h2 Title" and "link Name > topic".
    void pageExposesHeadingsAndLinks_data()
    {
        QTest::addColumn<quint32>("topic");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("headings and links") << 0u << QStringList{"h1 Fixture contents", "h2 Readings", "link Cards > 1",
                                                                 "link Dice > 2"};
        // The link's text is split by the bold word into three pieces, yet it must be one item
        // with the whole text as its name.
        QTest::newRow("a link styled in parts") << 1u << QStringList{"h1 Cards", "link the dice reading > 2"};
        QTest::newRow("a link in a heading") << 2u << QStringList{"h1 Dice", "h2 About cards", "link cards > 1",
                                                                  "h3 A smaller heading"};
        // A link that holds only a picture has no text to read out and takes the title of its
        // target, Cards. The heading that holds only a picture is left out.
        QTest::newRow("a picture for a link") << 3u << QStringList{"h1 Pictures", "link Cards > 1"};
        QTest::newRow("headings in a table and a list") << 4u << QStringList{"h1 Tables", "h2 In a cell",
                                                                             "h2 In a list"};
        QTest::newRow("see also") << 5u << QStringList{"h1 Related", "h2 See also", "link Cards > 1", "link Dice > 2"};
    }
    // Walks the page's accessible children and writes each heading and link down as in the rows,
    // so order, names, levels and link targets are compared in one go.
    void pageExposesHeadingsAndLinks()
    {
        QFETCH(quint32, topic);
        QFETCH(QStringList, items);
        const QString folder = m_data.filePath(QStringLiteral("access"));
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/OMENWICK.HLP"),
                  "@omenwick-help 1\n"
                  "@topic contents Fixture contents\n"
                  "<h2>Readings</h2>\n"
                  "<p>Start with <a href=\"topic:1\">Cards</a> or <a href=\"topic:2\">Dice</a>.</p>\n"
                  "@topic 1 Cards\n"
                  "<p>Then <a href=\"topic:2\">the <b>dice</b> reading</a>.</p>\n"
                  "@topic 2 Dice\n"
                  "<h2>About <a href=\"topic:1\">cards</a></h2>\n"
                  "<h3>A smaller heading</h3>\n"
                  "@topic 3 Pictures\n"
                  "<p><a href=\"topic:1\"><img src=\"cards.png\"></a></p>\n"
                  "<h2><img src=\"line.png\"></h2>\n"
                  "@topic 4 Tables\n"
                  "<table class=\"sums\"><tr><td><h2>In a cell</h2></td></tr></table>\n"
                  "<ul><li><h2>In a list</h2></li></ul>\n"
                  "@topic 5 Related\n"
                  "@see 1 2\n");
        HelpWindow window({folder});
        // 0 in a row stands for the contents, which have no number.
        window.handle(topic == 0 ? Request{Command::Contents, 0, "OMENWICK.HLP"} : context(topic));
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto here = window.currentTopic();
        QAccessibleInterface *page = QAccessible::queryAccessibleInterface(window.browser());
        QVERIFY(page);
        // The interface belongs to Qt's accessibility cache, so the test does not delete it. It
        // remains in use while links lead to other topics and back.
        QCOMPARE(page->role(), QAccessible::Document);
        QCOMPARE(page->text(QAccessible::Name), items.first().section(u' ', 1));
        QAccessibleTextInterface *text = page->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), window.browser()->toPlainText());
        // The heading level is taken from PageAccessible itself. Its items are in the same order
        // as the children, so index i means the same one in both.
        auto *own = dynamic_cast<PageAccessible *>(page);
        QVERIFY(own);

        QStringList found;
        for (int i = 0; i < page->childCount(); ++i) {
            QAccessibleInterface *c = page->child(i);
            QVERIFY(c);
            QCOMPARE(c->parent(), page);
            QCOMPARE(page->indexOfChild(c), i);
            const QString name = c->text(QAccessible::Name);
            // Qt puts the object replacement character where a picture stands in the text. In a
            // name it would be read out as nothing useful, so a picture must not leave it there.
            if (c->role() == QAccessible::Heading || c->role() == QAccessible::Link)
                QVERIFY2(!name.isEmpty() && !name.contains(QChar::ObjectReplacementCharacter), qPrintable(name));
            if (c->role() == QAccessible::Heading) {
                QVERIFY(!c->actionInterface());
                found << QStringLiteral("h%1 %2").arg(own->items().at(i).level).arg(name);
            } else if (c->role() == QAccessible::Link) {
                QVERIFY(c->state().focusable && c->state().linked);
                QVERIFY(!c->rect().isEmpty());
                QVERIFY(page->rect().intersects(c->rect()));
                QAccessibleActionInterface *act = c->actionInterface();
                QVERIFY(act);
                QVERIFY(act->actionNames().contains(QAccessibleActionInterface::pressAction()));
                // The link takes the focus first, which the page must report as its focused child,
                // and only then is it pressed. The name was read before that, because after the
                // press the page has other children and c is not used again.
                act->doAction(QAccessibleActionInterface::setFocusAction());
                QCOMPARE(page->focusChild(), c);
                act->doAction(QAccessibleActionInterface::pressAction());
                const auto reached = window.currentTopic();
                QVERIFY(reached);
                found << QStringLiteral("link %1 > %2").arg(name, reached->toString());
                // The page reached has items of its own; back, the same ones again.
                QCOMPARE(page->child(0)->text(QAccessible::Name), window.browser()->accessibleName());
                // Going back has to restore the topic and its children, or the next index of the
                // loop would refer to an item of another page.
                window.browser()->backward();
                QCOMPARE(window.currentTopic(), here);
            }
        }
        QCOMPARE(found, items);
    }

    // A topic's cost is bounded: past a bound it is shown as plain text, or
    // refused with a message naming it, and the window takes the next request
    // at once. The program's own topics are all shown whole.
    void topicCostIsBounded_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("budgetMs");
        QTest::addColumn<QString>("shown");   // whole, flattened or refused
        // Each table sits in a cell of the one before, and the word in the innermost cell shows
        // later whether the text has survived being flattened.
        QByteArray tables;
        for (int i = 0; i < 22; ++i)
            tables += "<table><tr><td>";
        tables += "deep";
        for (int i = 0; i < 22; ++i)
            tables += "</td></tr></table>";
        QByteArray list;
        for (int i = 0; i < 5000; ++i)
            list += "<ul><li>";
        list += "deep";
        for (int i = 0; i < 5000; ++i)
            list += "</li></ul>";
        QTest::newRow("tables nested 22 deep") << tables << 1000 << "flattened";
        QTest::newRow("lists nested 5000 deep") << list << 1000 << "flattened";
        QTest::newRow("a 4 MB line") << QByteArray(4 * 1024 * 1024 - 100, 'w') << 1000 << "refused";
        // With a budget of 0 ms any layout takes too long. The row tests the time limit by itself,
        // with a body that is harmless in every other way.
        QTest::newRow("slower than the budget") << QByteArray("<p>deep</p>") << 0 << "flattened";
        QTest::newRow("within every bound") << QByteArray("<table><tr><td><ul><li>deep</li></ul></td></tr></table>") << 1000
                                            << "whole";
    }
    // The topic asked for counts as the current one even if it was flattened or refused, so the
    // history and the title work as usual. What was done with it is told from the notice on the
    // page.
    void topicCostIsBounded()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, budgetMs);
        QFETCH(QString, shown);
        QTemporaryDir data;
        writeFile(data.filePath(QStringLiteral("OMENWICK.HLP")),
                  "@omenwick-help 1\n@topic contents Contents\n<p>Start</p>\n@topic 2 Costly\n" + body + "\n");
        HelpWindow window({data.path()});
        window.browser()->setLayoutBudget(budgetMs);
        window.handle(context(2));
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(2)));
        const QString text = window.browser()->toPlainText();
        QCOMPARE(text.contains(QStringLiteral("shown as plain text")), shown == u"flattened");
        QCOMPARE(text.contains(QStringLiteral("too large to show")), shown == u"refused");
        if (shown != u"refused")
            QVERIFY(text.contains(QStringLiteral("deep")));
        QMessageBox *box = nullptr;
        if (shown == u"refused") {
            // The assignment inside is meant: the message comes through the event loop, so the box
            // is looked for again until it is there, and then kept for the next check.
            QTRY_VERIFY(box = openMessage());
            QVERIFY2(box->text().startsWith(QStringLiteral("The topic 2 (Costly) of the help file ")),
                     qPrintable(box->text()));
        } else {
            // Time for a message that would come late, so that its absence means something.
            QTest::qWait(20);
            QVERIFY(!openMessage());
        }
        // The window must still take a request after the costly topic, here one that shows an
        // ordinary page.
        window.handle(Request{Command::Contents, 0, QStringLiteral("OMENWICK.HLP")});
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::contents()));
    }
    // Tags left open, and sizes beyond any screen, are told from the text
    // before Qt parses it: such a topic is shown as its text.
    void hostileTopicsAreShownAsText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("flattened");
        // Repeats an opening tag and puts the word after it, so no closing tag follows unless the
        // row adds one or the repeated piece has its own.
        const auto open = [](const char *tag, int times) {
            QByteArray out;
            for (int i = 0; i < times; ++i)
                out += tag;
            return out + "text";
        };
        QTest::newRow("85000 unclosed <b>") << open("<b>", 85000) << true;
        QTest::newRow("40000 unclosed <span>") << open("<span>", 40000) << true;
        QTest::newRow("50000 unclosed <div>") << open("<div>", 50000) << true;
        QTest::newRow("65 unclosed <i>") << open("<i>", 65) << true;
        // There are as many closing tags as opening ones, but of another name, so comparing the
        // two totals would not be enough to find the open ones.
        QTest::newRow("30000 <b>, then 30000 </i> that close nothing")
            << (open("<b>", 30000) + QByteArray("</i>").repeated(30000)) << true;
        QTest::newRow("a picture 2147483647 wide")
            << QByteArray("<p>text</p><img src=\"x\" width=\"2147483647\" height=\"2147483647\">") << true;
        QTest::newRow("a cell 2147483647 wide")
            << QByteArray("<table><tr><td style=\"width: 2147483647px\">text</td></tr></table>") << true;
        // HTML lets the end tags of paragraphs, list items and table cells be left out. These must
        // not be counted as left open, or ordinary pages would lose their layout.
        QTest::newRow("paragraphs and items left open, as HTML allows")
            << (open("<p>a<ul><li>b<li>c</ul>", 50) + open("<table><tr><td>a<td>b<tr><td>c</table>", 20)) << false;
        QTest::newRow("60 closed <b> in a row") << QByteArray(open("<b>x</b>", 60)) << false;
        QTest::newRow("40 kB of paragraphs, tried on a thread") << QByteArray("<p>text and more text</p>\n").repeated(1600)
                                                                << false;
        QTest::newRow("a small picture") << QByteArray("<p>text <img src=\"x\" width=\"40\" height=\"40\"></p>") << false;
    }
    // Asks the browser for its verdict with fit() and checks that the page shown agrees with it:
    // the notice appears exactly when the topic was flattened.
    void hostileTopicsAreShownAsText()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, flattened);
        QTemporaryDir data;
        writeFile(data.filePath(QStringLiteral("OMENWICK.HLP")),
                  "@omenwick-help 1\n@topic contents Contents\n<p>Start</p>\n@topic 2 Hostile\n" + body + "\n");
        HelpWindow window({data.path()});
        // The verdict of the text alone, whatever the machine's speed.
        window.browser()->setLayoutBudget(10000);
        window.handle(context(2));
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(2)));
        QCOMPARE(window.browser()->fit(TopicKey::number(2)),
                 flattened ? HelpBrowser::Fit::Flattened : HelpBrowser::Fit::Whole);
        const QString text = window.browser()->toPlainText();
        QCOMPARE(text.contains(QStringLiteral("shown as plain text")), flattened);
        QVERIFY(text.contains(QStringLiteral("text")) || !flattened);
        // A width taken from the topic's own markup, such as 2147483647, must not become the width
        // of the laid out page.
        QVERIFY(window.browser()->document()->size().width() < 4096);
    }
    void programsTopicsAreShownWhole()
    {
        // Keeps the bounds and the program's help file in step: a topic that grows past a bound
        // fails here under its title. fit() is asked with the default time budget, without showing
        // each topic.
        HelpWindow window({m_data.path()});
        window.handle(Request{Command::Contents, 0, QStringLiteral("OMENWICK.HLP")});
        const auto file = HelpFile::load(window.helpFilePath());
        QVERIFY(file);
        for (const Topic &t : file->topics())
            QVERIFY2(window.browser()->fit(t.key) == HelpBrowser::Fit::Whole, qPrintable(t.title));
    }

    // However many topics are shown, the history keeps the last hundred each
    // way, in order.
    void historyIsBounded()
    {
        HelpWindow window({m_data.path()});
        // Neighbouring topics differ, also where the list starts over from 12 to 1, so every
        // request changes the page and makes an entry.
        const quint32 topics[] = {1, 2, 3, 4, 12};
        // Half as many again as the bound: enough to overflow it, few enough
        // to stay quick under the sanitizers.
        const int changes = HelpBrowser::MaxHistory * 3 / 2;
        for (int i = 0; i < changes; ++i)
            window.handle(context(topics[i % 5]));
        HelpBrowser *browser = window.browser();
        QCOMPARE(browser->backwardHistoryCount(), HelpBrowser::MaxHistory);
        // With a bound of 100 there are 150 changes, numbered 0 to 149, and 149 is shown. Going
        // back visits 148 down to 49, which is 100 steps; the entries 0 to 48 have been dropped
        // from the old end.
        for (int i = changes - 2; i >= changes - HelpBrowser::MaxHistory - 1; --i) {
            QVERIFY(browser->isBackwardAvailable());
            browser->backward();
            QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(topics[i % 5])));
        }
        QVERIFY(!browser->isBackwardAvailable());
        // The way forward has to hold as many entries as the way back, so the same number of steps
        // returns to the last topic: 149 % 5 is 4, which is topic 12.
        for (int i = 0; i < HelpBrowser::MaxHistory; ++i)
            browser->forward();
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(topics[(changes - 1) % 5])));
        QVERIFY(!browser->isForwardAvailable());
    }
};

// Makes a main() with a QApplication, which the widgets need, and runs the class's slots. The
// generated moc file is included after it because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
