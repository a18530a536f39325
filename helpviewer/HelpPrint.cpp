#include "helpviewer/HelpPrint.h"

#include "helpviewer/Glyphs.h"
#include "helpviewer/HelpWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>

#include <cups/cups.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace omenwick::help {

namespace {

const QColor Maroon(128, 0, 64);

QFont marginFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.5);
    return font;
}

// libcups, as Qt's print support loads it; the viewer asks it what Qt's
// engine does not tell, each time on a connection that gives up.
#define OMENWICK_HELP_CUPS_CALLS(X) \
    X(cupsDoRequest) X(cupsEncryption) X(cupsFreeDests) X(cupsGetNamedDest) X(cupsGetOption) X(cupsLastError) \
    X(cupsLastErrorString) X(cupsServer) X(cupsSetServer) X(cupsUser) X(httpClose) X(httpConnect2) X(httpSetTimeout) \
    X(ippAddInteger) X(ippAddString) X(ippAddStrings) X(ippDelete) X(ippFindAttribute) X(ippGetInteger) X(ippGetString) \
    X(ippNewRequest) X(ippPort) X(ippFindNextAttribute) X(ippGetName) X(ippFirstAttribute) X(ippNextAttribute)

struct CupsCalls {
#define OMENWICK_DECLARE(name) decltype(&::name) name = nullptr;
    OMENWICK_HELP_CUPS_CALLS(OMENWICK_DECLARE)
#undef OMENWICK_DECLARE
    bool ok = false;
};

const CupsCalls &Cups()
{
    static const CupsCalls calls = [] {
        CupsCalls c;
        void *lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return c;
        c.ok = true;
#define OMENWICK_RESOLVE(name) \
    c.name = reinterpret_cast<decltype(c.name)>(dlsym(lib, #name)); \
    c.ok = c.ok && c.name;
        OMENWICK_HELP_CUPS_CALLS(OMENWICK_RESOLVE)
#undef OMENWICK_RESOLVE
        return c;
    }();
    return calls;
}

// How long the print system may keep silent at each step.
constexpr std::chrono::milliseconds answerWithin(10000);
const QString noAnswer = QStringLiteral("The print system does not answer, so the topic cannot be printed now.");

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The time a piece of work off the window's thread has before the viewer
// stops waiting for it; each step with the print system starts it again.
struct Clock {
    std::atomic<qint64> deadline{0};
    void restart(std::chrono::milliseconds within = answerWithin) { deadline = nowMs() + within.count(); }
    bool running() const { return nowMs() < deadline; }
};

// A connection of the calling thread's own that gives up with the clock.
struct Connection {
    http_t *http = nullptr;
    const Clock *clock = nullptr;
    bool silent = false;

    explicit Connection(const Clock &c) : clock(&c)
    {
        if (!Cups().ok)
            return;
        Cups().cupsSetServer(nullptr);
        int cancel = 0;
        http = Cups().httpConnect2(Cups().cupsServer(), Cups().ippPort(), nullptr, AF_UNSPEC, Cups().cupsEncryption(), 1,
                                   int(answerWithin.count()), &cancel);
        if (http)
            Cups().httpSetTimeout(http, 0.25, &Connection::stillWaiting, this);
    }
    ~Connection()
    {
        if (http)
            Cups().httpClose(http);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    static int stillWaiting(http_t *, void *self)
    {
        auto *c = static_cast<Connection *>(self);
        if (c->clock->running())
            return 1;
        c->silent = true;
        return 0;
    }

    // An answer to a request, or nothing.
    ipp_t *ask(ipp_t *request, const char *resource)
    {
        if (!http) {
            Cups().ippDelete(request);
            return nullptr;
        }
        return Cups().cupsDoRequest(http, request, resource);
    }
};

// Whether the print system keeps silent: it takes the connection but answers
// nothing (a scheduler that is stopped). One that is not there at all
// answers at once, and Qt then offers no printer.
bool printSystemSilent(Clock &clock)
{
    clock.restart();
    Connection c(clock);
    if (!c.http)
        return false;
    if (ipp_t *answer = c.ask(Cups().ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"))
        Cups().ippDelete(answer);
    return c.silent;
}

// Runs `work` on a thread of its own while the viewer's windows go on being
// served. False when the print system kept it waiting past its clock: the
// work then goes on alone, owning what it uses, and ends when libcups lets it.
bool offTheWindowThread(std::function<void(Clock &)> work)
{
    auto clock = std::make_shared<Clock>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    clock->restart();
    // Never deleted while it runs, even when the viewer ends first.
    QThread *thread = QThread::create([clock, done, work = std::move(work)] {
        work(*clock);
        *done = true;
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (!clock->running())
            loop.quit();
    });
    look.start(100);
    thread->start();
    if (!*done)
        loop.exec();
    return *done;
}

// The user's lpoptions for a printer: its paper's turn.
std::optional<QPageLayout::Orientation> userOrientation(Clock &clock, const QString &printer)
{
    clock.restart();
    Connection c(clock);
    if (!c.http)
        return std::nullopt;
    cups_dest_t *dest = Cups().cupsGetNamedDest(c.http, printer.toUtf8().constData(), nullptr);
    if (!dest)
        return std::nullopt;
    std::optional<QPageLayout::Orientation> turn;
    const char *requested = Cups().cupsGetOption("orientation-requested", dest->num_options, dest->options);
    const char *landscape = Cups().cupsGetOption("landscape", dest->num_options, dest->options);
    if (requested)
        turn = qstrcmp(requested, "4") == 0 || qstrcmp(requested, "5") == 0 ? QPageLayout::Landscape : QPageLayout::Portrait;
    else if (landscape && qstricmp(landscape, "false") != 0 && qstricmp(landscape, "no") != 0 && qstricmp(landscape, "off") != 0)
        turn = QPageLayout::Landscape;
    Cups().cupsFreeDests(1, dest);
    return turn;
}

// The default printer as lp finds it. Qt asks libcups for the destinations
// marked default, and a user's lpoptions with options for a printer but no
// default of its own leaves none marked: Qt then takes the first printer.
QString defaultPrinter(Clock &clock)
{
    clock.restart();
    Connection c(clock);
    if (!c.http)
        return {};
    cups_dest_t *dest = Cups().cupsGetNamedDest(c.http, nullptr, nullptr);
    if (!dest)
        return {};
    const QString name = QString::fromUtf8(dest->name);
    Cups().cupsFreeDests(1, dest);
    return name;
}

// Qt keeps the paper it had when another printer is chosen, if that one has
// it too: the chosen printer's own paper, as its queue and the user's
// lpoptions set it, is what a user expects to print on, turned as they are.
void usePrinterPaper(Clock &clock, QPrinter &printer)
{
    const QPrinterInfo info(printer);
    if (info.isNull())
        return;
    const QPageSize paper = info.defaultPageSize();
    if (paper.isValid())
        printer.setPageSize(paper);
    if (const auto turn = userOrientation(clock, printer.printerName()))
        printer.setPageOrientation(*turn);
}

// The viewer's margins, or the printer's least where that is more: Qt's
// dialog sets the least whatever was asked before it.
void useViewerMargins(QPrinter &printer)
{
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QMarginsF least = layout.minimumMargins();
    const QMarginsF wanted(std::max(18.0, least.left()), std::max(15.0, least.top()), std::max(18.0, least.right()),
                           std::max(15.0, least.bottom()));
    printer.setPageMargins(wanted, QPageLayout::Millimeter);
}

// Qt's print engine hands the job to CUPS and never asks whether CUPS took
// it; libcups, on the thread that handed it over, knows: the reason it was
// refused, or nothing.
QString refusal()
{
    if (!Cups().ok)
        return {};
    QString why;
    if (Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        why = QString::fromUtf8(Cups().cupsLastErrorString()).trimmed();
        if (why.isEmpty())
            why = QStringLiteral("the print system gave no reason");
    }
    return why;
}

// The job just handed over: the newest of the user's on the printer with the
// topic's name; 0 when none is found.
int jobJustSent(Clock &clock, const QString &printer, const QString &title)
{
    clock.restart();
    Connection c(clock);
    ipp_t *request = Cups().ippNewRequest(IPP_OP_GET_JOBS);
    const QByteArray uri = "ipp://localhost/printers/" + printer.toUtf8().toPercentEncoding();
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, Cups().cupsUser());
    Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    Cups().ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_BOOLEAN, "my-jobs", 1);
    static const char *const wanted[] = {"job-id", "job-name"};
    Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                         nullptr, wanted);
    ipp_t *answer = c.ask(request, "/");
    if (!answer)
        return 0;
    // One group of attributes a job, in any order.
    int newest = 0, id = 0;
    bool named = false;
    const auto endOfJob = [&] {
        if (named && id > newest)
            newest = id;
        id = 0;
        named = false;
    };
    for (ipp_attribute_t *attr = Cups().ippFirstAttribute(answer); attr; attr = Cups().ippNextAttribute(answer)) {
        const char *name = Cups().ippGetName(attr);
        if (!name)
            endOfJob();
        else if (qstrcmp(name, "job-id") == 0)
            id = Cups().ippGetInteger(attr, 0);
        else if (qstrcmp(name, "job-name") == 0)
            named = QString::fromUtf8(Cups().ippGetString(attr, 0, nullptr)) == title;
    }
    endOfJob();
    Cups().ippDelete(answer);
    return newest;
}

QString withoutFullStop(QString text)
{
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

void warn(QWidget *window, const QString &text);

// Follows a topic's job in the background while the print system works on
// it, and tells the window if the job is given up.
void follow(QWidget *window, const QString &printer, int job, const QString &title)
{
    const QPointer<QWidget> owner(window);
    const auto tell = [owner](const QString &text) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [owner, text] {
                if (owner)
                    warn(owner, text);
            },
            Qt::QueuedConnection);
    };
    QThread *thread = QThread::create([printer, job, title, tell] {
        Clock clock;
        const QString topic = QStringLiteral("The topic \"%1\"").arg(title);
        for (;;) {
            clock.restart();
            Connection c(clock);
            ipp_t *request = Cups().ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
            const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(job);
            Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
            Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, Cups().cupsUser());
            ipp_t *answer = c.ask(request, "/jobs/");
            if (!answer) {
                if (c.silent || !c.http)
                    return tell(QStringLiteral("The print system stopped answering; the topic \"%1\" may not have printed.").arg(title));
                QThread::msleep(500);
                continue;
            }
            ipp_attribute_t *state = Cups().ippFindAttribute(answer, "job-state", IPP_TAG_ENUM);
            // A job purged from the list without an end was cancelled.
            const int now = Cups().cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? IPP_JSTATE_CANCELED
                          : state                                               ? Cups().ippGetInteger(state, 0)
                                                                                : IPP_JSTATE_PENDING;
            QString why;
            for (const char *name : {"job-printer-state-message", "job-state-message"})
                if (ipp_attribute_t *text = Cups().ippFindAttribute(answer, name, IPP_TAG_TEXT); text && why.isEmpty())
                    why = withoutFullStop(QString::fromUtf8(Cups().ippGetString(text, 0, nullptr)));
            Cups().ippDelete(answer);
            why = why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why);
            if (now == IPP_JSTATE_COMPLETED)
                return;
            if (now == IPP_JSTATE_CANCELED)
                return tell(QStringLiteral("%1 was not printed: its job on the printer %2 was cancelled.").arg(topic, printer));
            if (now == IPP_JSTATE_ABORTED || now == IPP_JSTATE_STOPPED)
                return tell(QStringLiteral("%1 was not printed: the printer %2 gave up on it%3.").arg(topic, printer, why));
            QThread::msleep(500);
        }
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Qt's print dialog, which asks the print system for the chosen printer's
// settings as it is accepted: not while the print system keeps silent.
class TopicPrintDialog : public QPrintDialog {
public:
    using QPrintDialog::QPrintDialog;
    bool silent = false;

    void accept() override
    {
        // Pressed again while the print system is asked: once is enough.
        if (m_asking)
            return;
        m_asking = true;
        const auto asked = qScopeGuard([this] { m_asking = false; });
        // Owned by the work too: it may outlive this call.
        auto quiet = std::make_shared<std::atomic<bool>>(false);
        if (!offTheWindowThread([quiet](Clock &clock) { *quiet = printSystemSilent(clock); }) || *quiet) {
            silent = true;
            reject();
            return;
        }
        QPrintDialog::accept();
    }

private:
    bool m_asking = false;
};

void warn(QWidget *window, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Omenwick Help"), text, QMessageBox::Ok, window);
    box->setObjectName(QStringLiteral("PrintMessage"));
    box->setTextFormat(Qt::PlainText);
    box->setFont(window->font());
    // The viewer's own warning sign, as on its other messages.
    const int side = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    box->setIconPixmap(drawIcon(Glyph::Warning).pixmap(QSize(side, side), box->devicePixelRatioF()));
    for (QAbstractButton *button : box->buttons())
        button->setIcon(QIcon());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// What is handed from the window's thread to the one that talks to the
// print system and back.
struct TopicJob {
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QTextDocument> topic;
    bool silent = false;
    int pages = 0;
    QString refused;
    int job = 0;
};

namespace {
// Qt's print dialog grows downwards by its options when "Options >>" is
// pressed, past the screen's bottom if it stood low. On X it is moved up
// whole onto the screen; Wayland lets no program move a window, so there it
// opens with its options shown, at its full size, for the compositor to place
// it whole.
class DialogOnScreen : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QWidget *>(watched);
        if (dialog && event->type() == QEvent::Resize && dialog->isVisible() && dialog->screen())
            QMetaObject::invokeMethod(this, [dialog] { keepOnScreen(dialog); }, Qt::QueuedConnection);
        return false;
    }

private:
    static void keepOnScreen(QWidget *dialog)
    {
        const QRect room = dialog->screen()->availableGeometry();
        const QRect outer = dialog->frameGeometry();
        QPoint at = outer.topLeft();
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
        if (at != outer.topLeft())
            dialog->move(at);
    }
};

void showOptionsAtOnce(QPrintDialog &dialog)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->text().startsWith(QLatin1String("&Options")) && button->text().contains(QLatin1String(">>"))) {
            button->click();
            return;
        }
    }
}
} // namespace

void print(HelpBrowser *page, const QString &title)
{
    // One print at a time: the windows are served while it waits.
    static bool busy = false;
    if (busy)
        return;
    busy = true;
    const auto done = qScopeGuard([] { busy = false; });
    const QPointer<QWidget> window = page->window();
    auto job = std::make_shared<TopicJob>();
    // The topic as it is now: a request for another may come in meanwhile.
    job->topic.reset(page->document()->clone());
    const int zoom = page->zoom();
    const auto silent = [&] {
        if (window)
            warn(window, noAnswer);
    };

    // QPrinter asks the print system for the default printer as it is made.
    if (!offTheWindowThread([job, title](Clock &clock) {
            if ((job->silent = printSystemSilent(clock)))
                return;
            clock.restart();
            job->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            job->printer->setDocName(title);
            if (const QString name = defaultPrinter(clock); !name.isEmpty() && name != job->printer->printerName())
                job->printer->setPrinterName(name);
            usePrinterPaper(clock, *job->printer);
        })
        || job->silent)
        return silent();
    if (!window)
        return;
    QPrinter &printer = *job->printer;
    const QString printerBefore = printer.printerName();
    const QPageSize paperBefore = printer.pageLayout().pageSize();

    TopicPrintDialog dialog(&printer, window);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("Print Topic"));
    dialog.setMinMax(1, 9999);
    DialogOnScreen onScreen;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        showOptionsAtOnce(dialog);
    else
        dialog.installEventFilter(&onScreen);
    const int answer = dialog.exec();
    if (dialog.silent)
        return silent();
    if (answer != QDialog::Accepted || !window)
        return;
    const bool native = printer.outputFormat() == QPrinter::NativeFormat;
    // Another printer, and no other paper chosen for it: its own.
    const bool otherPrinter = native && printer.printerName() != printerBefore
        && printer.pageLayout().pageSize().isEquivalentTo(paperBefore);
    const QString where = native ? printer.printerName() : printer.outputFileName();
    const bool range = printer.printRange() == QPrinter::PageRange;
    const int first = range ? printer.fromPage() : 1, last = range ? printer.toPage() : 0;

    // Laid out and handed over off the window's thread: Qt's engine gives the
    // job to CUPS as the painter ends.
    if (!offTheWindowThread([job, title, zoom, first, last, native, otherPrinter](Clock &clock) {
            QPrinter &p = *job->printer;
            if (otherPrinter)
                usePrinterPaper(clock, p);
            useViewerMargins(p);
            clock.restart(std::chrono::minutes(1));
            job->pages = printTopic(*job->topic, title, zoom, p, first, last, [&clock] { clock.restart(); });
            if (job->pages < 0 || !native)
                return;
            job->refused = refusal();
            if (job->refused.isEmpty())
                job->job = jobJustSent(clock, p.printerName(), title);
        }))
        return silent();
    if (!window)
        return;
    if (job->pages < 0)
        warn(window, QStringLiteral("The topic cannot be printed on %1.").arg(where));
    else if (!job->refused.isEmpty())
        warn(window, QStringLiteral("The printer %1 did not take the topic: %2").arg(where, job->refused));
    else if (job->job > 0)
        follow(window, where, job->job, title);
}

// Qt's own context menu of the page, with Print at its end. at: where it
// was asked for, on the page's viewport.
void showContextMenu(HelpBrowser *page, QAction *print, QPoint at)
{
    // In the document's coordinates, for the link under the pointer.
    const QPoint inDocument = at + QPoint(page->horizontalScrollBar()->value(), page->verticalScrollBar()->value());
    const std::unique_ptr<QMenu> menu(page->createStandardContextMenu(inDocument));
    menu->addSeparator();
    menu->addAction(print);
    menu->exec(page->viewport()->mapToGlobal(at));
}

} // namespace

int printTopic(const QTextDocument &topic, const QString &title, int zoom, QPagedPaintDevice &device, int first,
               int last, const std::function<void()> &handingOver)
{
    const std::unique_ptr<QTextDocument> doc(topic.clone());
    doc->documentLayout()->setPaintDevice(&device);
    doc->setDocumentMargin(0);

    QPainter painter;
    if (!painter.begin(&device))
        return -1;
    const QSizeF area = device.pageLayout().paintRectPixels(device.logicalDpiX()).size();
    const QFont font = marginFont();
    const QFontMetricsF metrics(font, &device);
    const qreal band = metrics.height() * 2.5;
    const QRectF body(0, band, area.width(), area.height() - 2 * band);
    // Laid out at the zoom, painted back at the normal size: the lines break
    // as on paper of that width at 100 %.
    const qreal scale = zoom / 100.0;
    const QSizeF pageInDoc(body.width() * scale, body.height() * scale);
    doc->setPageSize(pageInDoc);
    const int pages = std::max(1, doc->pageCount());
    first = std::clamp(first, 1, pages);
    last = last <= 0 ? pages : std::clamp(last, first, pages);

    const qreal rule = std::max(1.0, device.logicalDpiY() / 200.0);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    for (int n = first; n <= last; ++n) {
        if (n > first)
            static_cast<QPagedPaintDevice &>(device).newPage();
        painter.save();
        painter.translate(body.topLeft());
        painter.scale(1 / scale, 1 / scale);
        const QRectF shown(QPointF(0, (n - 1) * pageInDoc.height()), pageInDoc);
        painter.translate(0, -shown.top());
        painter.setClipRect(shown);
        context.clip = shown;
        doc->documentLayout()->draw(&painter, context);
        painter.restore();

        painter.setFont(font);
        painter.setPen(Maroon);
        const qreal lineTop = metrics.height() * 1.4;
        painter.drawText(QRectF(0, 0, area.width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(title, Qt::ElideRight, area.width()));
        painter.fillRect(QRectF(0, lineTop, area.width(), rule), QColor(0xdc, 0xc6, 0xd1));
        painter.setPen(QColor(0x50, 0x50, 0x50));
        painter.drawText(QRectF(0, area.height() - metrics.height(), area.width(), metrics.height()),
                         Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Page %1 of %2").arg(n).arg(pages));
    }
    if (handingOver)
        handingOver();
    painter.end();
    return last - first + 1;
}

QAction *addPrintAction(HelpBrowser *page, std::function<QString()> title)
{
    auto *action = new QAction(drawIcon(Glyph::Print), QStringLiteral("Print…"), page->window());
    action->setObjectName(QStringLiteral("Print"));
    action->setIconText(QStringLiteral("Print"));
    action->setShortcut(QKeySequence::Print);
    action->setToolTip(QStringLiteral("Print this topic (Ctrl+P)"));
    QObject::connect(action, &QAction::triggered, page, [page, title] { print(page, title()); });
    page->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(page, &QWidget::customContextMenuRequested, action,
                     [page, action](QPoint at) { showContextMenu(page, action, at); });
    return action;
}

} // namespace omenwick::help
