// The viewer's window in this process: topics, links, history keys, and what
// it does when the help file is missing.

#include "helpviewer/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace omenwick::help;

Q_DECLARE_METATYPE(omenwick::help::TopicKey)
Q_DECLARE_METATYPE(omenwick::help::Request)

namespace {

Request context(quint32 n, const QString &file = QStringLiteral("OMENWICK.HLP"))
{
    return Request{Command::Context, n, file};
}

QMessageBox *openMessage()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

void closeMessages()
{
    while (QMessageBox *box = openMessage())
        box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestHelpWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        QVERIFY(QFile::copy(QStringLiteral(OMENWICK_HLP_SOURCE), m_data.filePath(QStringLiteral("OMENWICK.HLP"))));
    }

    void cleanup() { closeMessages(); }

    void showsTheRequestedTopic_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<TopicKey>("shown");
        QTest::newRow("contents") << Request{Command::Contents, 0, "OMENWICK.HLP"} << TopicKey::contents();
        for (const quint32 n : {1u, 2u, 3u, 4u, 12u, 15u})
            QTest::addRow("context %u", n) << context(n) << TopicKey::number(n);
        // A number the file lacks shows the contents, and says so.
        QTest::newRow("unknown number") << context(99) << TopicKey::contents();
    }
    void showsTheRequestedTopic()
    {
        QFETCH(Request, request);
        QFETCH(TopicKey, shown);
        HelpWindow window({m_data.path()});
        const Reply reply = window.handle(request);
        QVERIFY(window.isVisible());
        QCOMPARE(window.currentTopic(), std::optional<TopicKey>(shown));
        QCOMPARE(reply.topic, shown.toString());
        QCOMPARE(reply.path, m_data.filePath(QStringLiteral("OMENWICK.HLP")));
        QCOMPARE(reply.pid, QCoreApplication::applicationPid());
        const auto file = HelpFile::load(reply.path);
        QVERIFY(file);
        // The page starts with the topic's title as its heading.
        QVERIFY(window.browser()->toPlainText().startsWith(file->topic(shown)->title));
        QMessageBox *box = openMessage();
        QCOMPARE(box != nullptr, request.context == 99);
        if (box)
            QVERIFY(box->text().contains(QStringLiteral("99")));
    }

    // Links between topics, then back and forward by keyboard and toolbar.
    void followsLinksAndHistory()
    {
        HelpWindow window({m_data.path()});
        window.handle(Request{Command::Contents, 0, "OMENWICK.HLP"});
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *back = window.findChild<QAction *>(QStringLiteral("Back"));
        auto *forward = window.findChild<QAction *>(QStringLiteral("Forward"));
        auto *contents = window.findChild<QAction *>(QStringLiteral("Contents"));
        QVERIFY(back && forward && contents);
        QVERIFY(!back->isEnabled());

        emit window.browser()->anchorClicked(QUrl(QStringLiteral("topic:2")));
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(2)));
        emit window.browser()->anchorClicked(QUrl(QStringLiteral("topic:21")));
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(21)));
        QVERIFY(back->isEnabled());
        QVERIFY(!forward->isEnabled());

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
        QTest::newRow("file") << "@FILE@";
        QTest::newRow("mailto") << "mailto:someone@example.com";
        QTest::newRow("relative") << "OMENWICK.HLP";
        QTest::newRow("anchor") << "#ctx2";
        QTest::newRow("missing topic") << "topic:99";
    }
    void refusesOutsideLinks()
    {
        QFETCH(QString, url);
        QTemporaryDir outside;
        const QString page = outside.filePath(QStringLiteral("page.html"));
        writeFile(page, "<html><body><h1>Outside</h1></body></html>");
        const QUrl target = url == u"@FILE@" ? QUrl::fromLocalFile(page) : QUrl(url);

        HelpWindow window({m_data.path()});
        window.handle(context(2));
        const QString before = window.browser()->toHtml();
        emit window.browser()->anchorClicked(target);
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(2)));
        QCOMPARE(window.browser()->toHtml(), before);
        QVERIFY(!window.browser()->isBackwardAvailable());
        QVERIFY(window.statusBar()->currentMessage().contains(QStringLiteral("not followed")));
        for (const int type : {int(QTextDocument::HtmlResource), int(QTextDocument::ImageResource),
                               int(QTextDocument::StyleSheetResource)})
            QVERIFY(window.browser()->loadResource(type, target).isNull());
    }

    // Run from a folder that holds a decoy: the window reports the missing
    // file by name, shows nothing, and reads nothing from the current folder.
    void missingFileIsReportedByName()
    {
        QTemporaryDir cwd, empty;
        writeFile(cwd.filePath(QStringLiteral("OMENWICK.HLP")),
                  "@omenwick-help 1\n@topic contents Decoy\n@topic 1 Decoy\n");
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd.path()));
        HelpWindow window({empty.path(), QStringLiteral("."), QString()});
        QSignalSpy nothing(&window, &HelpWindow::nothingToShow);
        const Reply reply = window.handle(context(1));
        QDir::setCurrent(before);

        QCOMPARE(reply.topic, QStringLiteral("none"));
        QCOMPARE(reply.path, QString());
        QVERIFY(!window.isVisible());
        QVERIFY(!window.currentTopic());
        QVERIFY(!window.browser()->toPlainText().contains(QStringLiteral("Decoy")));
        QMessageBox *box = openMessage();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Cannot find the help file OMENWICK.HLP."));
        QCOMPARE(nothing.count(), 0);
        box->accept();
        // With no window up, dismissing the message leaves nothing to show.
        QTRY_COMPARE(nothing.count(), 1);
    }

    // A missing or broken file asked for later keeps the open topic.
    void laterFailureKeepsTheOpenTopic_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "OTHER.HLP" << "Cannot find the help file OTHER.HLP.";
        QTest::newRow("folder part") << "../OMENWICK.HLP" << "Cannot find the help file ../OMENWICK.HLP.";
        QTest::newRow("broken") << "BROKEN.HLP" << "BROKEN.HLP cannot be used: line 1";
    }
    void laterFailureKeepsTheOpenTopic()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        writeFile(m_data.filePath(QStringLiteral("BROKEN.HLP")), "not a help file\n");
        HelpWindow window({m_data.path()});
        QSignalSpy nothing(&window, &HelpWindow::nothingToShow);
        window.handle(context(3));
        const Reply reply = window.handle(context(1, file));
        QCOMPARE(reply.topic, QStringLiteral("3"));
        QCOMPARE(window.currentTopic(), std::optional(TopicKey::number(3)));
        QMessageBox *box = openMessage();
        QVERIFY(box);
        QVERIFY2(box->text().contains(message), qPrintable(box->text()));
        box->accept();
        QTest::qWait(10);
        QCOMPARE(nothing.count(), 0);
        QVERIFY(window.isVisible());
    }

    // An edited help file is read again; an unchanged one keeps its history.
    void readsAnEditedFileAgain()
    {
        QTemporaryDir data;
        const QString path = data.filePath(QStringLiteral("OMENWICK.HLP"));
        writeFile(path, "@omenwick-help 1\n@topic contents Old\n@topic 1 One\n");
        HelpWindow window({data.path()});
        window.handle(Request{Command::Contents, 0, "OMENWICK.HLP"});
        window.handle(context(1));
        window.handle(Request{Command::Contents, 0, "OMENWICK.HLP"});
        QVERIFY(window.browser()->isBackwardAvailable());
        QVERIFY(window.browser()->toPlainText().startsWith(QStringLiteral("Old")));

        writeFile(path, "@omenwick-help 1\n@topic contents New\n@topic 1 One\n");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        f.close();
        window.handle(Request{Command::Contents, 0, "OMENWICK.HLP"});
        QVERIFY(window.browser()->toPlainText().startsWith(QStringLiteral("New")));
        QVERIFY(!window.browser()->isBackwardAvailable());
    }
};

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
