#include "platform/Printer.h"

#include "platform/Application.h"

#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>
#include <QtMath>

#include <chrono>
#include <cups/cups.h>
#include <dlfcn.h>
#include <memory>

namespace {

// libcups and what it brings with it (TLS, Kerberos, Avahi: some thirty
// libraries) would cost a third of the program's start-up; it is loaded at
// the first print instead.
#define OMENWICK_CUPS_CALLS(X) \
    X(cupsCopyDestInfo) \
    X(cupsDoRequest) \
    X(cupsFindDestDefault) \
    X(cupsFreeDestInfo) \
    X(cupsFreeDests) \
    X(cupsGetDestMediaDefault) \
    X(cupsGetNamedDest) \
    X(cupsGetOption) \
    X(cupsLastErrorString) \
    X(cupsPrintFile2) \
    X(cupsSetServer) \
    X(cupsUser) \
    X(ippAddString) \
    X(ippAddStrings) \
    X(ippDelete) \
    X(ippFindAttribute) \
    X(ippGetInteger) \
    X(ippGetResolution) \
    X(ippGetString) \
    X(ippNewRequest)

struct CupsCalls {
#define OMENWICK_DECLARE(name) decltype(&::name) name = nullptr;
    OMENWICK_CUPS_CALLS(OMENWICK_DECLARE)
#undef OMENWICK_DECLARE
};

CupsCalls loadCups()
{
    void *lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        throw Exception(QStringLiteral("The print system could not be loaded: %1").arg(QString::fromLocal8Bit(dlerror())));
    CupsCalls calls;
#define OMENWICK_RESOLVE(name) \
    calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(lib, #name)); \
    if (!calls.name) \
        throw Exception(QStringLiteral("The print system could not be loaded: it lacks %1").arg(QLatin1String(#name)));
    OMENWICK_CUPS_CALLS(OMENWICK_RESOLVE)
#undef OMENWICK_RESOLVE
    return calls;
}

// Loaded once; a load that failed is tried again at the next print.
const CupsCalls &Cups()
{
    static const CupsCalls calls = loadCups();
    return calls;
}

struct IppDeleter {
    void operator()(ipp_t *ipp) const { Cups().ippDelete(ipp); }
};

int resolutionOverride = 0;
QPaintDevice *pageDevice = nullptr;
std::function<void(PrintStep)> stepHook;

void reached(PrintStep step)
{
    if (stepHook)
        stepHook(step);
}

// Printers whose resolution the print system does not tell get this one.
constexpr int fallbackResolution = 300;
// How long a job is followed before it counts as waiting in its queue.
constexpr auto followFor = std::chrono::seconds(15);

[[noreturn]] void raiseNotValid()
{
    throw Exception(QStringLiteral("Printer selected is not valid"));
}

// CUPS ends most of its messages with a full stop; the error box adds one.
QString withoutFullStop(QString text)
{
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString lastCupsError()
{
    const QString text = withoutFullStop(QString::fromUtf8(Cups().cupsLastErrorString()));
    return text.isEmpty() ? QStringLiteral("the print system gave no reason") : text;
}

struct DestDeleter {
    void operator()(cups_dest_t *dest) const { Cups().cupsFreeDests(1, dest); }
};
struct InfoDeleter {
    void operator()(cups_dinfo_t *info) const { Cups().cupsFreeDestInfo(info); }
};

// The default printer and what it says of its paper.
struct DefaultPrinter {
    std::unique_ptr<cups_dest_t, DestDeleter> dest;
    std::unique_ptr<cups_dinfo_t, InfoDeleter> info;
    QString name;

    DefaultPrinter()
    {
        dest.reset(Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
        if (!dest)
            raiseNotValid();
        info.reset(Cups().cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
        if (!info)
            raiseNotValid();
        name = QString::fromUtf8(dest->name);
    }

    // What the user chose with lpoptions first, then the printer's default.
    QByteArray option(const char *name) const
    {
        if (const char *value = Cups().cupsGetOption(name, dest->num_options, dest->options))
            return value;
        return {};
    }

    int resolution() const
    {
        if (resolutionOverride > 0)
            return resolutionOverride;
        if (ipp_attribute_t *attr = Cups().cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(), "printer-resolution")) {
            ipp_res_t units;
            int yres = 0;
            int xres = Cups().ippGetResolution(attr, 0, &yres, &units);
            if (units == IPP_RES_PER_CM)
                xres = qRound(xres * 2.54);
            if (xres > 0)
                return xres;
        }
        return fallbackResolution;
    }

    QPageLayout::Orientation orientation() const
    {
        QByteArray value = option(CUPS_ORIENTATION);
        if (value.isEmpty()) {
            if (ipp_attribute_t *attr = Cups().cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(), CUPS_ORIENTATION))
                value = QByteArray::number(Cups().ippGetInteger(attr, 0));
        }
        return value == "4" || value == "5" ? QPageLayout::Landscape : QPageLayout::Portrait;
    }

    QPageLayout pageLayout() const
    {
        cups_size_t size{};
        if (!Cups().cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest.get(), info.get(), 0, &size) || size.width <= 0
            || size.length <= 0)
            raiseNotValid();
        // CUPS measures in hundredths of a millimetre, for upright paper.
        const auto mm = [](int hundredths) { return hundredths / 100.0; };
        const QPageSize paper(QSizeF(mm(size.width), mm(size.length)), QPageSize::Millimeter);
        const QPageLayout::Orientation turn = orientation();
        const QMarginsF upright(mm(size.left), mm(size.top), mm(size.right), mm(size.bottom));
        const QMarginsF margins = turn == QPageLayout::Landscape
            ? QMarginsF(upright.bottom(), upright.left(), upright.top(), upright.right())
            : upright;
        return QPageLayout(paper, turn, margins, QPageLayout::Millimeter);
    }
};

// Whether the queue stands stopped (CUPS says 5).
bool queueStopped(const DefaultPrinter &printer)
{
    const std::unique_ptr<cups_dest_t, DestDeleter> dest(
        Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.dest->name, nullptr));
    return dest && qstrcmp(Cups().cupsGetOption("printer-state", dest->num_options, dest->options), "5") == 0;
}

// Follows a job until the print system has passed it on or given it up,
// serving the program's windows meanwhile.
void followJob(const DefaultPrinter &printer, int jobId)
{
    const QByteArray jobUri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    const auto deadline = std::chrono::steady_clock::now() + followFor;
    int pause = 10;
    while (true) {
        // The first look comes after a turn of the event loop, so a job is
        // never followed without the windows being served.
        QEventLoop loop;
        QTimer::singleShot(pause, &loop, &QEventLoop::quit);
        loop.exec();
        pause = qMin(pause * 2, 200);

        ipp_t *request = Cups().ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.constData());
        Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, Cups().cupsUser());
        static const char *const wanted[] = {"job-state", "job-printer-state-message", "job-state-message"};
        Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
        ipp_t *response = Cups().cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/");
        if (!response)
            throw Exception(QStringLiteral("The printer \"%1\" lost the page: %2").arg(printer.name, lastCupsError()));
        const std::unique_ptr<ipp_t, IppDeleter> owned(response);

        const auto text = [response](const char *name) {
            ipp_attribute_t *attr = Cups().ippFindAttribute(response, name, IPP_TAG_TEXT);
            return attr ? withoutFullStop(QString::fromUtf8(Cups().ippGetString(attr, 0, nullptr))) : QString();
        };
        ipp_attribute_t *stateAttr = Cups().ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
        const auto state = stateAttr ? ipp_jstate_t(Cups().ippGetInteger(stateAttr, 0)) : IPP_JSTATE_PENDING;
        switch (state) {
        case IPP_JSTATE_COMPLETED:
        case IPP_JSTATE_HELD: // held on purpose, by the queue's or the user's settings
            return;
        case IPP_JSTATE_STOPPED:
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED: {
            QString reason = text("job-printer-state-message");
            if (reason.isEmpty())
                reason = text("job-state-message");
            if (reason.isEmpty())
                reason = state == IPP_JSTATE_CANCELED ? QStringLiteral("the job was cancelled")
                                                      : QStringLiteral("the job was stopped");
            throw Exception(QStringLiteral("The printer \"%1\" did not print the page: %2").arg(printer.name, reason));
        }
        default:
            break;
        }
        // A stopped queue keeps the job until someone starts it again: it is
        // the print system's now, and nothing here can speed it.
        if (state == IPP_JSTATE_PENDING && queueStopped(printer))
            return;
        if (std::chrono::steady_clock::now() > deadline)
            return; // still queued: the print system has it and will go on
    }
}

} // namespace

QString JobNameFor(const QWidget *form)
{
    const QString window = form ? form->windowTitle().simplified() : QString();
    return window.isEmpty() ? Application->Title() : Application->Title() + QStringLiteral(" - ") + window;
}

void SetPrintResolutionOverride(int dotsPerInch)
{
    resolutionOverride = qMax(0, dotsPerInch);
}

void SetPageDevice(QPaintDevice *device)
{
    pageDevice = device;
}

void SetPrintStepHook(std::function<void(PrintStep step)> hook)
{
    stepHook = std::move(hook);
}

void PrintOnePage(const QString &jobName, const std::function<void(QPainter &page)> &draw)
{
    if (pageDevice) {
        QPainter painter(pageDevice);
        draw(painter);
        return;
    }
    // The client settings afresh: the user may have changed the print
    // server or the default printer since the last page.
    Cups().cupsSetServer(nullptr);
    const DefaultPrinter printer;

    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/omenwick-XXXXXX.pdf"));
    if (!file.open())
        throw Exception(QStringLiteral("The page could not be made: %1").arg(file.errorString()));

    {
        QPdfWriter pdf(file.fileName());
        pdf.setResolution(printer.resolution());
        pdf.setPageLayout(printer.pageLayout());
        pdf.setTitle(jobName);
        pdf.setCreator(QStringLiteral("Omenwick"));

        QPainter painter;
        if (!painter.begin(&pdf))
            throw Exception(QStringLiteral("The page could not be made: %1").arg(file.fileName()));
        // Qt stores pictures as JPEG otherwise, and 16 colours come back wrong.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        // What was drawn before a failure still goes to the printer.
        std::exception_ptr failure;
        try {
            draw(painter);
            reached(PrintStep::PageDrawn);
        } catch (...) {
            failure = std::current_exception();
        }
        painter.end();
        if (failure) {
            Cups().cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.dest->name, file.fileName().toLocal8Bit().constData(),
                           jobName.toUtf8().constData(), 0, nullptr);
            std::rethrow_exception(failure);
        }
    }

    const int jobId = Cups().cupsPrintFile2(CUPS_HTTP_DEFAULT, printer.dest->name, file.fileName().toLocal8Bit().constData(),
                                     jobName.toUtf8().constData(), 0, nullptr);
    if (jobId <= 0)
        throw Exception(QStringLiteral("The printer \"%1\" did not take the page: %2").arg(printer.name, lastCupsError()));
    reached(PrintStep::JobTaken);
    followJob(printer, jobId);
}

QSize FitToPage(QSize picture, QSize printable)
{
    const qint64 w = picture.width(), h = picture.height();
    const qint64 W = printable.width(), H = printable.height();
    if (w <= 0 || h <= 0)
        return {};
    const auto rounded = [](qint64 numerator, qint64 denominator) {
        return int((2 * numerator + denominator) / (2 * denominator));
    };
    const int pw = rounded(w * H, h);
    if (pw < W)
        return {pw, int(H)};
    return {int(W), rounded(h * W, w)};
}

void PrintClientArea(QWidget *form, const QString &jobName, TPrintScale scale)
{
    Q_UNUSED(scale) // fitting is the only scale there is
    // Drawn apart from the screen, so windows over this one do not spoil it;
    // at the screen's own density, so a page at 1200 dpi is no larger.
    const qreal density = form->devicePixelRatioF();
    QImage picture(form->size() * density, QImage::Format_RGB32);
    picture.setDevicePixelRatio(density);
    form->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);

    PrintOnePage(jobName, [&](QPainter &page) {
        const QSize printable(page.device()->width(), page.device()->height());
        const QSize size = FitToPage(form->size(), printable);
        page.drawImage(QRect(QPoint(0, 0), size), picture);
    });
}
