#include "helpviewer/HelpWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QPainter>
#include <QStatusBar>
#include <QTextDocument>
#include <QToolBar>

namespace omenwick::help {

namespace {

const QString WindowTitle = QStringLiteral("Omenwick Help");

// Headings in the program's maroon (128, 0, 64); links in a dark teal that
// reads as a link without competing with the headings.
const QString PageStyle = QStringLiteral(R"(
body { color: #202020; }
h1 { color: #800040; font-size: 16pt; font-weight: 600; margin-top: 2px; margin-bottom: 10px; }
h2 { color: #800040; font-size: 12pt; font-weight: 600; margin-top: 14px; margin-bottom: 4px; }
p { margin-top: 0px; margin-bottom: 8px; line-height: 125%; }
ul, ol { margin-top: 0px; margin-bottom: 8px; }
li { margin-bottom: 3px; line-height: 120%; }
a { color: #006466; }
.key { font-weight: 600; color: #500028; }
.note { color: #505050; font-style: italic; }
p.seealso { color: #800040; font-size: 9pt; font-weight: 600; margin-top: 4px; margin-bottom: 2px; }
p.seealsolink { font-size: 9pt; margin-left: 12px; margin-top: 0px; margin-bottom: 3px; line-height: 100%; }
span.mark { color: #800040; }
table.sums { border-color: #dcc6d1; border-style: solid; border-collapse: collapse; margin-top: 4px; margin-bottom: 10px; }
table.sums th { background-color: #f4e8ee; color: #800040; font-weight: 600; text-align: left; padding: 2px 10px; }
table.sums td { padding: 2px 10px; }
)");

enum class Glyph { Book, Back, Forward };

// The toolbar's pictures, drawn here in the program's maroon so that they
// match the pages whatever icon theme the desktop has.
QIcon drawIcon(Glyph glyph)
{
    const QColor maroon(128, 0, 64);
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        if (glyph == Glyph::Book) {
            p.setPen(QPen(QColor(120, 120, 120), 0.6));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(4.0, 11.0, 9.5, 3.2), 0.6, 0.6);
            p.setPen(Qt::NoPen);
            p.setBrush(maroon);
            p.drawRoundedRect(QRectF(2.5, 1.5, 11.0, 11.0), 1.2, 1.2);
            p.setBrush(QColor(176, 64, 120));
            p.drawRect(QRectF(4.2, 1.5, 1.0, 11.0));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(7.0, 4.0, 4.5, 1.4));
            p.drawRect(QRectF(7.0, 6.6, 4.5, 1.0));
        } else {
            if (glyph == Glyph::Forward) {
                p.translate(16, 0);
                p.scale(-1, 1);
            }
            const QPointF arrow[] = {{1.5, 8.0}, {8.0, 1.8}, {8.0, 5.5}, {14.5, 5.5},
                                     {14.5, 10.5}, {8.0, 10.5}, {8.0, 14.2}};
            p.setPen(Qt::NoPen);
            p.setBrush(maroon);
            p.drawPolygon(arrow, 7);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

HelpBrowser::HelpBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    // Links are followed by the window, which refuses those that leave the file.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    if (!m_file || type != QTextDocument::HtmlResource)
        return {};
    const auto key = m_file->resolveLink(name);
    if (!key)
        return {};
    return m_file->page(*key);
}

HelpWindow::HelpWindow(QStringList searchFolders, QWidget *parent)
    : QMainWindow(parent)
    , m_folders(std::move(searchFolders))
{
    setWindowTitle(WindowTitle);
    setObjectName(QStringLiteral("HelpWindow"));

    m_browser = new HelpBrowser(this);
    m_browser->setObjectName(QStringLiteral("Browser"));
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->document()->setDefaultStyleSheet(PageStyle);
    m_browser->document()->setDocumentMargin(18);
    QFont body;
    body.setFamily(QStringLiteral("Liberation Sans"));
    body.setStyleHint(QFont::SansSerif);
    body.setPointSizeF(10.5);
    // The browser hands its own font to every page it loads.
    m_browser->setFont(body);
    QPalette page = m_browser->palette();
    page.setColor(QPalette::Base, Qt::white);
    page.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    m_browser->setPalette(page);
    setCentralWidget(m_browser);

    auto *bar = addToolBar(QStringLiteral("Navigation"));
    bar->setObjectName(QStringLiteral("Navigation"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    setContextMenuPolicy(Qt::NoContextMenu);

    auto *contents = bar->addAction(drawIcon(Glyph::Book), QStringLiteral("Contents"));
    contents->setObjectName(QStringLiteral("Contents"));
    contents->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_C), QKeySequence(Qt::ALT | Qt::Key_Home)});
    contents->setToolTip(QStringLiteral("Show the contents (Alt+C)"));
    connect(contents, &QAction::triggered, this, [this] {
        if (m_file)
            showTopic(TopicKey::contents());
    });

    m_back = bar->addAction(drawIcon(Glyph::Back), QStringLiteral("Back"));
    m_back->setObjectName(QStringLiteral("Back"));
    // Alt+Left is also the platform's Back key here; naming both would make it ambiguous.
    m_back->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Backspace)});
    m_back->setToolTip(QStringLiteral("Go back to the topic shown before (Alt+Left, Backspace)"));
    m_back->setEnabled(false);
    connect(m_back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);

    m_forward = bar->addAction(drawIcon(Glyph::Forward), QStringLiteral("Forward"));
    m_forward->setObjectName(QStringLiteral("Forward"));
    m_forward->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Right)});
    m_forward->setToolTip(QStringLiteral("Go forward again (Alt+Right)"));
    m_forward->setEnabled(false);
    connect(m_forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);

    auto *closeAction = new QAction(this);
    closeAction->setShortcuts({QKeySequence(QKeySequence::Close), QKeySequence(QKeySequence::Quit)});
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);

    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    connect(m_browser, qOverload<const QUrl &>(&QTextBrowser::highlighted), this, [this](const QUrl &url) {
        const auto key = m_file && !url.isEmpty() ? m_file->resolveLink(url) : std::nullopt;
        if (key)
            statusBar()->showMessage(QStringLiteral("Go to: %1").arg(m_file->topic(*key)->title));
        else
            statusBar()->clearMessage();
    });
    statusBar()->setSizeGripEnabled(true);

    resize(560, 480);
    setMinimumSize(320, 240);
}

Reply HelpWindow::handle(const Request &request)
{
    switch (request.command) {
    case Command::Status:
    case Command::Quit:
        break;
    case Command::Contents:
    case Command::Context:
        if (!openFile(request.file))
            break;
        if (request.command == Command::Context && !m_file->topic(TopicKey::number(request.context))) {
            showTopic(TopicKey::contents());
            bringToFront();
            report(QStringLiteral("The help file %1 has no topic number %2.").arg(request.file).arg(request.context));
            break;
        }
        showTopic(request.command == Command::Contents ? TopicKey::contents() : TopicKey::number(request.context));
        bringToFront();
        break;
    }
    const auto topic = currentTopic();
    return Reply{QCoreApplication::applicationPid(), topic ? topic->toString() : QStringLiteral("none"), m_path};
}

std::optional<TopicKey> HelpWindow::currentTopic() const
{
    if (!m_file)
        return std::nullopt;
    return m_file->resolveLink(m_browser->source());
}

bool HelpWindow::openFile(const QString &name)
{
    const QString path = locateHelpFile(name, m_folders);
    if (path.isEmpty()) {
        report(missingFileMessage(name));
        return false;
    }
    // The same file unchanged keeps its history; a new or edited one starts afresh.
    const QDateTime stamp = QFileInfo(path).lastModified();
    if (m_file && path == m_path && stamp == m_stamp)
        return true;
    QString why;
    auto file = HelpFile::load(path, &why);
    if (!file) {
        report(QStringLiteral("The help file %1 cannot be used: %2.").arg(path, why));
        return false;
    }
    m_file = std::move(file);
    m_path = path;
    m_stamp = stamp;
    m_browser->setHelpFile(&*m_file);
    m_fresh = true;
    return true;
}

void HelpWindow::showTopic(TopicKey key)
{
    const QUrl url = HelpFile::url(key);
    if (!m_fresh) {
        m_browser->setSource(url);
        return;
    }
    // A file read anew: its pages replace the old ones, and so does the history.
    if (m_browser->source() == url)
        m_browser->reload();
    else
        m_browser->setSource(url);
    m_browser->clearHistory();
    m_fresh = false;
}

void HelpWindow::followLink(const QUrl &url)
{
    const auto key = m_file ? m_file->resolveLink(url) : std::nullopt;
    if (key)
        showTopic(*key);
    else
        statusBar()->showMessage(QStringLiteral("This link leads outside the help file and is not followed."), 5000);
}

void HelpWindow::report(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, WindowTitle, text, QMessageBox::Ok,
                                isVisible() ? this : nullptr);
    box->setObjectName(QStringLiteral("HelpMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Asynchronous: requests keep coming in while the message is up.
    connect(box, &QMessageBox::finished, this, [this] {
        if (!isVisible())
            emit nothingToShow();
    });
    box->show();
    box->raise();
    box->activateWindow();
}

void HelpWindow::bringToFront()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    m_browser->setFocus();
}

} // namespace omenwick::help
