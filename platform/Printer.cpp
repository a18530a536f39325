#include "platform/Printer.h"

#include "platform/Accessible.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/NewBtn.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtMath>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// libcups and what it brings with it (TLS, Kerberos, Avahi: some thirty
// libraries) would cost a third of the program's start-up; it is loaded at
// the first print instead.
#define OMENWICK_CUPS_CALLS(X) \
    X(cupsDoRequest) \
    X(cupsEncryption) \
    X(cupsFreeDests) \
    X(cupsGetNamedDest) \
    X(cupsGetOption) \
    X(cupsLastError) \
    X(cupsLastErrorString) \
    X(cupsPrintFile2) \
    X(cupsServer) \
    X(cupsSetServer) \
    X(cupsUser) \
    X(httpClose) \
    X(httpConnect2) \
    X(httpGetStatus) \
    X(httpSetTimeout) \
    X(ippAddString) \
    X(ippAddStrings) \
    X(ippDelete) \
    X(ippFindAttribute) \
    X(ippFindNextAttribute) \
    X(ippGetCollection) \
    X(ippGetCount) \
    X(ippGetInteger) \
    X(ippGetResolution) \
    X(ippGetString) \
    X(ippNewRequest) \
    X(ippPort) \
    X(pwgMediaForLegacy) \
    X(pwgMediaForPPD) \
    X(pwgMediaForPWG) \
    X(pwgMediaForSize)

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

// Loaded once, on the program's thread; a load that failed is tried again at
// the next print.
const CupsCalls &Cups()
{
    static const CupsCalls calls = loadCups();
    return calls;
}

struct IppDeleter {
    void operator()(ipp_t *ipp) const { Cups().ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;
struct DestDeleter {
    void operator()(cups_dest_t *dest) const { Cups().cupsFreeDests(1, dest); }
};
struct HttpDeleter {
    void operator()(http_t *http) const { Cups().httpClose(http); }
};

int resolutionOverride = 0;
QPaintDevice *pageDevice = nullptr;
std::function<void(PrintStep)> stepHook;
// What the pages printed now are, for the words about their jobs later.
QString printedAs = QStringLiteral("page");

void reached(PrintStep step)
{
    if (stepHook)
        stepHook(step);
}

// Printers whose resolution the print system does not tell get this one.
constexpr int fallbackResolution = 300;
// How long the print system may keep silent before the print gives up.
constexpr auto answerWithin = std::chrono::seconds(10);
// How often a job that was handed over is looked at.
constexpr auto lookEvery = std::chrono::milliseconds(250);

const QString noAnswer = QStringLiteral("The print system does not answer");
const QString wentAway = QStringLiteral("The print system stopped answering; the page may not have printed");

// A queue's name may hold any letters; in a URI they are percent-encoded.
QByteArray printerUri(const QByteArray &queue)
{
    return "ipp://localhost/printers/" + queue.toPercentEncoding();
}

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

// A connection of this thread's own to the print system, which gives up
// waiting once `keepWaiting` says so. libcups keeps the server per thread, so
// the client settings are read afresh here.
struct Connection {
    std::function<bool()> keepWaiting;
    std::unique_ptr<http_t, HttpDeleter> http;
    bool silent = false; // the print system took the connection but did not answer

    explicit Connection(std::function<bool()> wait) : keepWaiting(std::move(wait)) {}

    // The server the client settings name, or the one given.
    bool open(const QByteArray &server = {})
    {
        http.reset();
        Cups().cupsSetServer(server.isEmpty() ? nullptr : server.constData());
        int cancel = 0;
        http.reset(Cups().httpConnect2(Cups().cupsServer(), Cups().ippPort(), nullptr, AF_UNSPEC, Cups().cupsEncryption(),
                                       1, int(std::chrono::milliseconds(answerWithin).count()), &cancel));
        if (!http)
            return false;
        Cups().httpSetTimeout(http.get(), 0.25, &Connection::stillWaiting, this);
        return true;
    }

    static int stillWaiting(http_t *, void *self)
    {
        auto *c = static_cast<Connection *>(self);
        if (c->keepWaiting())
            return 1;
        c->silent = true;
        return 0;
    }
};

// What the print system says of the default printer's paper, and the options
// the job goes with so that the page comes out as it was drawn.
struct Paper {
    QByteArray server; // as the client settings named it when the page was made
    QByteArray queue;
    QPageLayout layout;
    int resolution = fallbackResolution;
    QByteArray media;       // a name the print system knows
    QByteArray orientation; // orientation-requested, empty for the queue's own
};

struct MediaSize {
    int width = 0, length = 0;                  // hundredths of a millimetre, upright
    int left = 0, top = 0, right = 0, bottom = 0; // margins, the same
    bool valid() const { return width > 0 && length > 0; }
};

MediaSize mediaOf(ipp_t *collection)
{
    MediaSize m;
    if (!collection)
        return m;
    const auto integer = [](ipp_t *col, const char *name) {
        ipp_attribute_t *attr = Cups().ippFindAttribute(col, name, IPP_TAG_INTEGER);
        return attr ? Cups().ippGetInteger(attr, 0) : 0;
    };
    if (ipp_attribute_t *size = Cups().ippFindAttribute(collection, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
        ipp_t *dims = Cups().ippGetCollection(size, 0);
        m.width = integer(dims, "x-dimension");
        m.length = integer(dims, "y-dimension");
    }
    m.left = integer(collection, "media-left-margin");
    m.top = integer(collection, "media-top-margin");
    m.right = integer(collection, "media-right-margin");
    m.bottom = integer(collection, "media-bottom-margin");
    return m;
}

// A paper name as users and drivers write it: IPP's ("iso_a4_210x297mm"),
// the PPD's ("A4", "Env10") or the old IPP one ("a4").
pwg_media_t *sizeNamed(const QByteArray &name)
{
    if (name.isEmpty())
        return nullptr;
    if (pwg_media_t *m = Cups().pwgMediaForPWG(name.constData()))
        return m;
    if (pwg_media_t *m = Cups().pwgMediaForPPD(name.constData()))
        return m;
    return Cups().pwgMediaForLegacy(name.constData());
}

QByteArray optionOf(const cups_dest_t *dest, const char *name)
{
    const char *value = Cups().cupsGetOption(name, dest->num_options, dest->options);
    return value ? QByteArray(value) : QByteArray();
}

// The paper of the user's locale (LC_PAPER), as lp and the drivers take it
// where the queue names none.
MediaSize localePaper()
{
    union {
        const char *string;
        unsigned word;
    } width{nl_langinfo(_NL_PAPER_WIDTH)}, height{nl_langinfo(_NL_PAPER_HEIGHT)};
    if (width.word < 50 || height.word < 50 || width.word > 2000 || height.word > 2000)
        return {21000, 29700};
    // Whole millimetres: Letter is 216 x 279 there.
    const int w = int(width.word) * 100, h = int(height.word) * 100;
    if (pwg_media_t *size = Cups().pwgMediaForSize(w, h))
        return {size->width, size->length};
    return {w, h};
}

// The paper the job will print on: the user's lpoptions for the printer
// first, then the queue's own default; with that paper's printable area as
// the queue lists it.
Paper paperOf(Connection &c)
{
    const std::unique_ptr<cups_dest_t, DestDeleter> dest(Cups().cupsGetNamedDest(c.http.get(), nullptr, nullptr));
    if (c.silent)
        throw Exception(noAnswer);
    if (!dest)
        raiseNotValid();
    Paper paper;
    paper.server = Cups().cupsServer();
    paper.queue = dest->name;

    const auto attributesOf = [&](const QByteArray &queue) {
        ipp_t *request = Cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(queue).constData());
        static const char *const wanted[] = {"media-default", "media-col-default", "media-col-database",
                                             "printer-resolution-default", "orientation-requested-default",
                                             "printer-type", "member-names"};
        Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                             int(std::size(wanted)), nullptr, wanted);
        Ipp attrs(Cups().cupsDoRequest(c.http.get(), request, "/"));
        if (c.silent)
            throw Exception(noAnswer);
        if (!attrs || Cups().cupsLastError() > IPP_STATUS_OK_CONFLICTING)
            raiseNotValid();
        return attrs;
    };
    const Ipp attrs = attributesOf(paper.queue);
    // A class has no paper of its own; the paper its first member lists
    // says how much of the sheet a page may fill.
    ipp_t *papers = attrs.get();
    Ipp member;
    bool ownDefault = true;
    if (ipp_attribute_t *type = Cups().ippFindAttribute(attrs.get(), "printer-type", IPP_TAG_ENUM);
        type && (Cups().ippGetInteger(type, 0) & CUPS_PRINTER_CLASS)) {
        ownDefault = false;
        if (ipp_attribute_t *names = Cups().ippFindAttribute(attrs.get(), "member-names", IPP_TAG_NAME);
            names && Cups().ippGetCount(names) > 0) {
            member = attributesOf(Cups().ippGetString(names, 0, nullptr));
            papers = member.get();
        }
    }

    if (resolutionOverride > 0) {
        paper.resolution = resolutionOverride;
    } else if (ipp_attribute_t *attr = Cups().ippFindAttribute(papers, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
        ipp_res_t units;
        int yres = 0;
        int xres = Cups().ippGetResolution(attr, 0, &yres, &units);
        if (units == IPP_RES_PER_CM)
            xres = qRound(xres * 2.54);
        if (xres > 0)
            paper.resolution = xres;
    }

    // The sizes the queue has, each with its printable area. A size may be
    // listed twice, borderless too: the one with margins is what a page
    // without a borderless choice prints on.
    QList<MediaSize> sizes;
    if (ipp_attribute_t *db = Cups().ippFindAttribute(papers, "media-col-database", IPP_TAG_BEGIN_COLLECTION))
        for (int i = 0; i < Cups().ippGetCount(db); ++i)
            sizes << mediaOf(Cups().ippGetCollection(db, i));
    const MediaSize queueDefault = [&] {
        ipp_attribute_t *attr = ownDefault ? Cups().ippFindAttribute(attrs.get(), "media-col-default", IPP_TAG_BEGIN_COLLECTION)
                                           : nullptr;
        return attr ? mediaOf(Cups().ippGetCollection(attr, 0)) : MediaSize{};
    }();
    // A raw queue lists no paper at all: any size is the sheet as it is.
    const bool anySize = sizes.isEmpty() && !queueDefault.valid();
    const auto listed = [&](int width, int length) -> std::optional<MediaSize> {
        // Sizes from points and from millimetres differ by a few hundredths.
        constexpr int near = 100;
        std::optional<MediaSize> best;
        const auto margins = [](const MediaSize &m) { return m.left + m.top + m.right + m.bottom; };
        if (queueDefault.valid() && qAbs(queueDefault.width - width) <= near && qAbs(queueDefault.length - length) <= near)
            return queueDefault;
        for (const MediaSize &m : sizes)
            if (qAbs(m.width - width) <= near && qAbs(m.length - length) <= near && (!best || margins(m) > margins(*best)))
                best = m;
        return best;
    };

    // The user's choice by name; else the queue's default.
    QByteArray chosen = optionOf(dest.get(), "media");
    if (chosen.isEmpty())
        chosen = optionOf(dest.get(), "PageSize");
    // "media" may list a source and a type beside the size.
    for (const QByteArray &part : chosen.split(','))
        if (sizeNamed(part.trimmed())) {
            chosen = part.trimmed();
            break;
        }
    MediaSize media;
    if (!chosen.isEmpty()) {
        pwg_media_t *size = sizeNamed(chosen);
        std::optional<MediaSize> found = size ? listed(size->width, size->length) : std::nullopt;
        if (!found && size && anySize)
            found = MediaSize{size->width, size->length};
        if (!found)
            throw Exception(QStringLiteral("The printer \"%1\" has no paper called \"%2\"")
                                .arg(QString::fromUtf8(paper.queue), QString::fromUtf8(chosen)));
        media = *found;
        paper.media = size->pwg;
    } else if (queueDefault.valid()) {
        media = queueDefault;
    } else if (!ownDefault || anySize) {
        // What lp prints on there: the locale's paper.
        const MediaSize local = localePaper();
        media = listed(local.width, local.length).value_or(local);
    } else {
        ipp_attribute_t *attr = Cups().ippFindAttribute(attrs.get(), "media-default", IPP_TAG_ZERO);
        const QByteArray name = attr ? Cups().ippGetString(attr, 0, nullptr) : "";
        pwg_media_t *size = sizeNamed(name);
        const std::optional<MediaSize> found = size ? listed(size->width, size->length) : std::nullopt;
        if (!found)
            throw Exception(QStringLiteral("The printer \"%1\" does not say what paper it has").arg(QString::fromUtf8(paper.queue)));
        media = *found;
    }
    if (paper.media.isEmpty()) {
        pwg_media_t *size = Cups().pwgMediaForSize(media.width, media.length);
        if (size)
            paper.media = size->pwg;
    }

    // The user's turn of the page; else the queue's.
    QByteArray turn = optionOf(dest.get(), "orientation-requested");
    const QByteArray landscape = optionOf(dest.get(), "landscape");
    if (turn.isEmpty() && Cups().cupsGetOption("landscape", dest->num_options, dest->options)
        && landscape.compare("false", Qt::CaseInsensitive) != 0 && landscape.compare("no", Qt::CaseInsensitive) != 0
        && landscape != "off")
        turn = "4";
    if (turn.isEmpty())
        if (ipp_attribute_t *attr = Cups().ippFindAttribute(papers, "orientation-requested-default", IPP_TAG_ENUM))
            turn = QByteArray::number(Cups().ippGetInteger(attr, 0));
    const bool sideways = turn == "4" || turn == "5";
    if (sideways || turn == "6")
        paper.orientation = turn;

    // CUPS measures in hundredths of a millimetre, for upright paper.
    const auto mm = [](int hundredths) { return hundredths / 100.0; };
    const QPageSize size(QSizeF(mm(media.width), mm(media.length)), QPageSize::Millimeter);
    const QMarginsF upright(mm(media.left), mm(media.top), mm(media.right), mm(media.bottom));
    // Landscape turns the page a quarter to the left on the sheet: the
    // sheet's bottom edge is the page's left; reverse landscape the other
    // way; reverse portrait turns it upside down.
    QMarginsF margins = upright;
    if (turn == "4")
        margins = QMarginsF(upright.bottom(), upright.left(), upright.top(), upright.right());
    else if (turn == "5")
        margins = QMarginsF(upright.top(), upright.right(), upright.bottom(), upright.left());
    else if (turn == "6")
        margins = QMarginsF(upright.right(), upright.bottom(), upright.left(), upright.top());
    paper.layout = QPageLayout(size, sideways ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                               QPageLayout::Millimeter);
    return paper;
}

// Runs `call` on a thread of its own with a connection to the print system,
// serving the program's windows meanwhile, and gives up when the print system
// keeps silent for longer than it should. A call given up on goes on alone
// until its connection gives up too, then ends.
template <class R>
R onPrintThread(std::function<R(Connection &)> call)
{
    struct Shared {
        std::atomic<bool> abandoned = false;
        std::atomic<bool> done = false;
        std::chrono::steady_clock::time_point deadline;
        std::optional<R> result;
        std::exception_ptr failure;
        bool silent = false;
    };
    auto shared = std::make_shared<Shared>();
    shared->deadline = std::chrono::steady_clock::now() + answerWithin;
    QThread *thread = QThread::create([shared, call = std::move(call)] {
        Connection c([shared] { return !shared->abandoned && std::chrono::steady_clock::now() < shared->deadline; });
        try {
            if (!c.open())
                raiseNotValid();
            shared->result = call(c);
        } catch (...) {
            shared->failure = std::current_exception();
        }
        shared->silent = c.silent;
        shared->done = true;
    });
    // The thread goes when it ends, also one given up on.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    giveUp.start(answerWithin + std::chrono::milliseconds(100));
    thread->start();
    if (!shared->done)
        loop.exec();
    if (!shared->done) {
        shared->abandoned = true;
        throw Exception(noAnswer);
    }
    if (shared->silent)
        throw Exception(noAnswer);
    if (shared->failure)
        std::rethrow_exception(shared->failure);
    return std::move(*shared->result);
}

// The temporary folder as the user set it. Qt's own answer is the folder's
// canonical path, which is empty for one that does not exist: a page file
// opened there would land in the current folder, or in "/".
QString temporaryFolder()
{
    const QString set = qEnvironmentVariable("TMPDIR");
    return set.isEmpty() ? QStringLiteral("/tmp") : QDir::cleanPath(set);
}

// Writes straight to the file's descriptor and keeps the reason a write
// failed: QFile tells a full disk only as a short write.
class PageDevice : public QIODevice {
public:
    explicit PageDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int failure() const { return m_errno; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 done = 0;
        while (done < size && m_errno == 0) {
            const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
            if (n > 0)
                done += n;
            else if (n == 0)
                m_errno = ENOSPC;
            else if (errno != EINTR)
                m_errno = errno;
        }
        return m_errno == 0 ? done : -1;
    }

private:
    int m_fd;
    int m_errno = 0;
};

// The page's file: in the temporary folder, but nameless from the start, so
// that nothing is left there whatever becomes of the program. libcups reads
// it by its descriptor's name.
class PageFile {
public:
    PageFile() : m_folder(temporaryFolder())
    {
        const QByteArray folder = QFile::encodeName(m_folder);
        m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            // A file system without nameless files: named for a moment only.
            QByteArray name = folder + "/omenwick-XXXXXX";
            m_fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (m_fd >= 0)
                ::unlink(name.constData());
        }
        if (m_fd < 0)
            fail(errno);
        m_device = std::make_unique<PageDevice>(m_fd);
    }
    ~PageFile()
    {
        m_device.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;

    QIODevice *device() { return m_device.get(); }
    QByteArray path() const { return "/proc/self/fd/" + QByteArray::number(m_fd); }

    // Whether the whole page reached the disk; a short or failed write is
    // the folder's fault, not the printer's.
    void check()
    {
        if (m_device->failure())
            fail(m_device->failure());
        char tail[32] = {};
        const off_t size = ::lseek(m_fd, 0, SEEK_END);
        if (size < qint64(sizeof tail) || ::pread(m_fd, tail, sizeof tail, size - off_t(sizeof tail)) != off_t(sizeof tail)
            || !QByteArray(tail, sizeof tail).contains("%%EOF"))
            fail(QStringLiteral("the page was not written whole"));
        if (::fsync(m_fd) != 0 && errno != EINVAL)
            fail(errno);
    }

private:
    [[noreturn]] void fail(int code) const { fail(inPlainWords(code)); }
    [[noreturn]] void fail(const QString &reason) const
    {
        throw Exception(QStringLiteral("The page could not be written in the folder \"%1\": %2")
                            .arg(QDir::toNativeSeparators(m_folder), withoutFullStop(reason)));
    }
    static QString inPlainWords(int code)
    {
        switch (code) {
        case ENOENT:
            return QStringLiteral("the folder does not exist");
        case ENOTDIR:
            return QStringLiteral("it is not a folder");
        case EACCES:
        case EPERM:
            return QStringLiteral("you may not write there");
        case ENOSPC:
            return QStringLiteral("the disk is full");
        case EDQUOT:
            return QStringLiteral("your disk quota is used up");
        case EROFS:
            return QStringLiteral("the disk can only be read");
        case EFBIG:
            return QStringLiteral("the page is larger than the system lets this program write");
        default:
            return QString::fromLocal8Bit(std::strerror(code));
        }
    }

    QString m_folder;
    int m_fd = -1;
    std::unique_ptr<PageDevice> m_device;
};

// Whether the print system answers on a connection of its own.
bool stillAnswers(const Connection &c)
{
    Connection again(c.keepWaiting);
    if (!again.open())
        return false;
    const Ipp answer(Cups().cupsDoRequest(again.http.get(), Cups().ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
    return answer && !again.silent;
}

int handOver(Connection &c, const Paper &paper, const QByteArray &file, const QString &jobName)
{
    cups_option_t options[2];
    int count = 0;
    if (!paper.media.isEmpty())
        options[count++] = {const_cast<char *>("media"), const_cast<char *>(paper.media.constData())};
    if (!paper.orientation.isEmpty())
        options[count++] = {const_cast<char *>("orientation-requested"), const_cast<char *>(paper.orientation.constData())};
    const int job = Cups().cupsPrintFile2(c.http.get(), paper.queue.constData(), file.constData(),
                                          jobName.toUtf8().constData(), count, options);
    if (c.silent)
        throw Exception(noAnswer);
    if (job <= 0) {
        const ipp_status_t status = Cups().cupsLastError();
        // CUPS answers a page it has no room for with HTTP's words, and may
        // close the connection before the page is all sent.
        const bool tooLarge = Cups().httpGetStatus(c.http.get()) == HTTP_STATUS_REQUEST_TOO_LARGE
            || status == IPP_STATUS_ERROR_REQUEST_ENTITY || status == IPP_STATUS_ERROR_REQUEST_VALUE
            || qstrcmp(Cups().cupsLastErrorString(), "Request Entity Too Large") == 0;
        // A connection broken while the page went, by a print system that
        // still answers: it would not take that much.
        const bool broken = status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL;
        if (tooLarge || (broken && stillAnswers(c)))
            throw Exception(QStringLiteral("The printer \"%1\" did not take the page: the print system has no room for "
                                           "it (its spool folder is full, or it takes no pages this large)")
                                .arg(QString::fromUtf8(paper.queue)));
        if (broken)
            throw Exception(wentAway);
        throw Exception(QStringLiteral("The printer \"%1\" did not take the page: %2")
                            .arg(QString::fromUtf8(paper.queue), lastCupsError()));
    }
    return job;
}

// A job handed over, and what it printed.
struct Followed {
    QByteArray server;
    QByteArray queue;
    int job = 0;
    QString what; // "three-card reading"
};

// Follows the jobs that were handed over, each on a thread of its own, for
// as long as the print system works on them, and tells in the standard error
// box what keeps or kept one from printing: a job given up, once it is; a
// job held or waiting on a stopped queue, once, followed on. Lives as long as
// the program; on its end the following ends without a word.
class JobFollower : public QObject {
public:
    static JobFollower &instance()
    {
        static QPointer<JobFollower> follower;
        if (!follower)
            follower = new JobFollower(QCoreApplication::instance());
        return *follower;
    }

    void follow(const Followed &job)
    {
        QThread *thread = QThread::create([ending = m_ending, job] { watch(*ending, job); });
        connect(thread, &QThread::finished, this, [this, thread] {
            m_threads.removeOne(thread);
            thread->deleteLater();
        });
        m_threads << thread;
        thread->start();
    }

    bool following() const { return !m_threads.isEmpty(); }

    ~JobFollower() override
    {
        *m_ending = true;
        for (QThread *thread : std::as_const(m_threads)) {
            // A thread still inside libcups gives up within a quarter second.
            if (thread->wait(2000))
                delete thread;
        }
    }

private:
    explicit JobFollower(QObject *parent) : QObject(parent) {}

    static void report(const QString &message)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [message] { instance().tell(message); }, Qt::QueuedConnection);
    }

    // One box for all that comes late: what comes while it is open is added
    // to it, not stacked over it, and nothing is said twice in it.
    void tell(QString message)
    {
        message = withoutFullStop(message) + QLatin1Char('.');
        if (m_telling) {
            if (m_told.contains(message))
                return;
            m_told << message;
            if (TMessageForm *box = openBox()) {
                grow(box, m_told.join(QStringLiteral("\n\n")));
                m_inBox = int(m_told.size());
                // A screen reader read the box as it opened, not what came since.
                Announce(box, message);
            }
            return;
        }
        m_telling = true;
        // What found no box open comes in the next.
        for (QStringList next{message}; !next.isEmpty(); next = m_told.mid(m_inBox)) {
            m_told = next;
            m_inBox = int(next.size());
            Application->ShowException(next.join(QStringLiteral("\n\n")));
        }
        m_telling = false;
        m_told.clear();
    }

    // The error box showing what was told first.
    TMessageForm *openBox() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<TMessageForm *>(w);
                box && box->isVisible() && box->objectName() == QLatin1String("ErrorBox")
                && box->Message->Caption().startsWith(m_told.first()))
                return box;
        return nullptr;
    }

    // The box laid out anew for the longer text, as a box made for it would be.
    static void grow(TMessageForm *box, const QString &text)
    {
        const TMessageForm fresh(box->windowTitle(), text, QStringLiteral("ICON_STOP"), QStringLiteral("OK"));
        const QSize before = box->size();
        box->Message->SetCaption(text);
        box->Image->setGeometry(fresh.Image->geometry());
        box->Message->setGeometry(fresh.Message->geometry());
        box->OKBtn->setGeometry(fresh.OKBtn->geometry());
        box->setFixedSize(fresh.size());
        // Still centred where it stood.
        box->move(box->pos() - QPoint((fresh.width() - before.width()) / 2, (fresh.height() - before.height()) / 2));
    }

    struct JobNow {
        ipp_jstate_t state = IPP_JSTATE_PENDING;
        QString reason;  // the printer's or the scheduler's words on the job
        bool heldOnPurpose = false;
    };

    static void watch(const std::atomic<bool> &ending, const Followed &f)
    {
        auto lastAnswer = std::chrono::steady_clock::now();
        Connection c([&] { return !ending && std::chrono::steady_clock::now() - lastAnswer < answerWithin; });
        const QString printer = QString::fromUtf8(f.queue);
        bool toldStopped = false, toldRetry = false, toldHeld = false;
        while (!ending) {
            if (!c.http && !c.open(f.server)) {
                // Gone: looked for again until it has been away too long.
                if (std::chrono::steady_clock::now() - lastAnswer >= answerWithin / 5)
                    return report(QStringLiteral("The print system stopped answering; the %1 may not have printed").arg(f.what));
                QThread::msleep(100);
                continue;
            }
            const std::optional<JobNow> now = ask(c, f.job);
            if (ending)
                return;
            if (!now) {
                if (c.silent)
                    return report(QStringLiteral("The print system stopped answering; the %1 may not have printed").arg(f.what));
                c.http.reset();
                continue;
            }
            lastAnswer = std::chrono::steady_clock::now();
            const QString why = now->reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(now->reason);
            bool waiting = false;
            switch (now->state) {
            case IPP_JSTATE_COMPLETED:
                return;
            case IPP_JSTATE_CANCELED:
                return report(QStringLiteral("The %1 was not printed: its job on the printer \"%2\" was cancelled").arg(f.what, printer));
            case IPP_JSTATE_ABORTED:
                return report(QStringLiteral("The %1 was not printed: the printer \"%2\" gave up on it%3").arg(f.what, printer, why));
            case IPP_JSTATE_HELD:
                waiting = true;
                if (now->heldOnPurpose) {
                    if (!std::exchange(toldHeld, true))
                        report(QStringLiteral("The %1 is held on the printer \"%2\": it will print when its job is released")
                                   .arg(f.what, printer));
                } else if (!std::exchange(toldRetry, true)) {
                    // Held for a while after a failed try: the print system tries again.
                    report(QStringLiteral("The printer \"%1\" could not print the %2 yet%3: the print system will try again")
                               .arg(printer, f.what, why));
                }
                break;
            case IPP_JSTATE_STOPPED:
            case IPP_JSTATE_PENDING: {
                const std::optional<bool> stopped = queueStopped(c, f.queue);
                if (ending)
                    return;
                // A job stopped on a queue that runs waits for no one.
                if (now->state == IPP_JSTATE_STOPPED && stopped == false)
                    return report(QStringLiteral("The %1 was not printed: the printer \"%2\" gave up on it%3").arg(f.what, printer, why));
                if (stopped == true) {
                    waiting = true;
                    if (!std::exchange(toldStopped, true))
                        report(QStringLiteral("The printer \"%1\" is stopped: the %2 will print when it is started again")
                                   .arg(printer, f.what));
                }
                break;
            }
            default:
                break;
            }
            // A job that waits on someone is looked at less often.
            QThread::msleep(waiting ? 1000 : lookEvery.count());
        }
    }

    static std::optional<JobNow> ask(Connection &c, int job)
    {
        const QByteArray jobUri = "ipp://localhost/jobs/" + QByteArray::number(job);
        ipp_t *request = Cups().ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.constData());
        Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, Cups().cupsUser());
        static const char *const wanted[] = {"job-state", "job-printer-state-message", "job-state-message",
                                             "job-state-reasons", "job-hold-until"};
        Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                             int(std::size(wanted)), nullptr, wanted);
        const Ipp response(Cups().cupsDoRequest(c.http.get(), request, "/jobs/"));
        if (!response)
            return std::nullopt;
        JobNow now;
        // Gone from the print system's list without an end: purged.
        if (Cups().cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
            now.state = IPP_JSTATE_CANCELED;
            return now;
        }
        const auto text = [&](const char *name) {
            ipp_attribute_t *attr = Cups().ippFindAttribute(response.get(), name, IPP_TAG_TEXT);
            return attr ? withoutFullStop(QString::fromUtf8(Cups().ippGetString(attr, 0, nullptr))) : QString();
        };
        if (ipp_attribute_t *state = Cups().ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM))
            now.state = ipp_jstate_t(Cups().ippGetInteger(state, 0));
        now.reason = text("job-printer-state-message");
        if (now.reason.isEmpty())
            now.reason = text("job-state-message");
        // Held by a hold-until of the user's or the queue's; a job held for
        // a retry keeps "no-hold".
        if (ipp_attribute_t *hold = Cups().ippFindAttribute(response.get(), "job-hold-until", IPP_TAG_ZERO)) {
            const char *until = Cups().ippGetString(hold, 0, nullptr);
            now.heldOnPurpose = until && qstrcmp(until, "no-hold") != 0;
        }
        return now;
    }

    // Whether the queue is stopped; nothing when the print system did not say.
    static std::optional<bool> queueStopped(Connection &c, const QByteArray &queue)
    {
        ipp_t *request = Cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(queue).constData());
        static const char *const wanted[] = {"printer-state"};
        Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                             int(std::size(wanted)), nullptr, wanted);
        const Ipp response(Cups().cupsDoRequest(c.http.get(), request, "/"));
        ipp_attribute_t *state = response ? Cups().ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM) : nullptr;
        if (!state)
            return std::nullopt;
        return Cups().ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
    }

    QList<QThread *> m_threads;
    std::shared_ptr<std::atomic<bool>> m_ending = std::make_shared<std::atomic<bool>>(false);
    bool m_telling = false;
    QStringList m_told; // in the box that is open, or to come
    int m_inBox = 0;
};

} // namespace

PrintedAs::PrintedAs(const QString &what) : m_before(printedAs)
{
    printedAs = what;
}

PrintedAs::~PrintedAs()
{
    printedAs = m_before;
}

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

bool WaitForPrintJobs(int ms)
{
    if (pageDevice)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (JobFollower::instance().following()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void PrintOnePage(const QString &jobName, const std::function<void(QPainter &page)> &draw)
{
    if (pageDevice) {
        QPainter painter(pageDevice);
        draw(painter);
        return;
    }
    Cups(); // loaded here, not on a thread of the print's
    const Paper paper = onPrintThread<Paper>(paperOf);

    auto file = std::make_shared<PageFile>();
    std::exception_ptr failure;
    {
        QPdfWriter pdf(file->device());
        pdf.setResolution(paper.resolution);
        pdf.setPageLayout(paper.layout);
        pdf.setTitle(jobName);
        pdf.setCreator(QStringLiteral("Omenwick"));

        QPainter painter;
        if (!painter.begin(&pdf))
            throw Exception(QStringLiteral("The page could not be made"));
        // Qt stores pictures as JPEG otherwise, and 16 colours come back wrong.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        // What was drawn before a failure still goes to the printer.
        try {
            draw(painter);
            reached(PrintStep::PageDrawn);
        } catch (...) {
            failure = std::current_exception();
        }
        painter.end();
    }
    file->check();

    const QString name = jobName;
    const int job = [&] {
        try {
            // The file goes with the thread: a thread given up on still reads it.
            return onPrintThread<int>([paper, file, name](Connection &c) { return handOver(c, paper, file->path(), name); });
        } catch (...) {
            if (failure)
                std::rethrow_exception(failure);
            throw;
        }
    }();
    if (failure)
        std::rethrow_exception(failure);
    reached(PrintStep::JobTaken);
    JobFollower::instance().follow({paper.server, paper.queue, job, printedAs});
    // A sighted user sees the hourglass go; a screen reader hears the job
    // was taken. What goes wrong later comes in a box of its own.
    if (const QWidget *window = QApplication::activeWindow())
        Announce(window, QStringLiteral("Printing the %1.").arg(printedAs));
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
