// Printing benchmark: a finished three-card reading printed to PDF through a
// private CUPS scheduler, against a blank page printed the same way in the
// same run, at 300 and at 1200 dots per inch. Time is from the press to the
// handler's return (the print system has taken the page and the reading is
// restored); memory is the peak resident set while printing, above what it
// was before. Then the same press on a queue whose filter takes 10 s, and
// how long after the print system gives a job up the program shows it.

#include "platform/Application.h"
#include "platform/Printer.h"
#include "readings/cards/Threecrd.h"
#include "shell/Globals.h"
#include "tests/PrivateCups.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cups/cups.h>
#include <functional>
#include <string>
#include <vector>

namespace {

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

// The kernel forgets the peak so far and starts again from now.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

int printerResolution()
{
    cupsSetServer(nullptr); // the scheduler of this round, not the last
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return 0;
    int xres = 0;
    if (cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        if (ipp_attribute_t *attr = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
            int yres;
            ipp_res_t units;
            xres = ippGetResolution(attr, 0, &yres, &units);
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return xres;
}

struct Sample {
    double ms;
    long peakAboveKb;
};

Sample measure(const std::function<void()> &print)
{
    const long before = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer clock;
    clock.start();
    print();
    const double ms = clock.nsecsElapsed() / 1e6;
    return {ms, statusKb("VmHWM:") - before};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;

// When the newest job of the queue was given up, as seen by asking the print
// system for its state every 2 ms on a thread of its own.
Clock::time_point whenGivenUp(const char *queue, const std::atomic<bool> &stop)
{
    cupsSetServer(nullptr);
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i)
        newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(newest);
    while (!stop) {
        ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
        ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/");
        ipp_attribute_t *state = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr;
        const int now = state ? ippGetInteger(state, 0) : 0;
        const bool aborted = now == IPP_JSTATE_STOPPED || now == IPP_JSTATE_CANCELED || now == IPP_JSTATE_ABORTED;
        ippDelete(response);
        if (aborted)
            return Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Clock::now();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitApplication();
    Application->SetTitle(QStringLiteral("Omenwick"));
    int runs = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = qMax(1, atoi(argv[i + 1]));

    CardCount = 3;
    auto form = CreateForm<TCardForm>();
    form->Show();
    while (form->NextSlot <= 3)
        form->CardDeckClick(nullptr);

    std::printf("%-6s %-12s %10s %10s %14s\n", "dpi", "page", "median ms", "ratio", "peak +KiB");
    for (const int dpi : {300, 1200}) {
        PrivateCups cups({{QStringLiteral("PDF"), dpi}});
        if (!cups.ok()) {
            std::fprintf(stderr, "print_bench: %s\n", qPrintable(cups.error()));
            return 1;
        }
        cups.usePrivately();
        const int reported = printerResolution();
        if (reported != dpi) {
            std::fprintf(stderr, "print_bench: the queue says %d dpi, not %d\n", reported, dpi);
            return 1;
        }
        const auto blank = [] { PrintOnePage(QStringLiteral("Omenwick - blank"), [](QPainter &) {}); };
        const auto reading = [&] { form->PrintBtnClick(nullptr); };
        // The first of each warms the print system's filters and Qt's fonts.
        blank();
        reading();

        std::vector<double> blankMs, readingMs;
        long blankPeak = 0, readingPeak = 0;
        for (int run = 0; run < runs; ++run) {
            const Sample b = measure(blank);
            const Sample r = measure(reading);
            blankMs.push_back(b.ms);
            readingMs.push_back(r.ms);
            blankPeak = std::max(blankPeak, b.peakAboveKb);
            readingPeak = std::max(readingPeak, r.peakAboveKb);
        }
        const double b = median(blankMs), r = median(readingMs);
        std::printf("%-6d %-12s %10.1f %10s %14ld\n", dpi, "blank", b, "1.00", blankPeak);
        std::printf("%-6d %-12s %10.1f %10.2f %14ld\n", dpi, "three cards", r, r / b, readingPeak);
        if (!cups.waitForPdf(20000) || !WaitForPrintJobs(20000)) {
            std::fprintf(stderr, "print_bench: no page came out\n");
            return 1;
        }
    }
    std::printf("target: three cards at most 3.00x the blank page; memory not growing with dpi\n\n");

    // The reading back on a fast and on a slow queue; a late failure seen.
    // Failing queues whose word comes at moments spread over the program's
    // quarter-second looks at a job, so the figure is not one lucky phase.
    QList<PrintQueue> queues{{QStringLiteral("PDF"), 300}, {QStringLiteral("Slow"), 300, false, PrintQueue::Pdf, {}, 10}};
    constexpr int failing = 5;
    for (int i = 0; i < failing; ++i)
        queues.append({QStringLiteral("Failing%1").arg(i), 300, false, PrintQueue::Pdf, {}, 2 + 0.05 * i, true});
    PrivateCups cups(queues);
    if (!cups.ok()) {
        std::fprintf(stderr, "print_bench: %s\n", qPrintable(cups.error()));
        return 1;
    }
    cups.usePrivately();
    const auto reading = [&] { form->PrintBtnClick(nullptr); };
    std::vector<double> fastMs, slowMs;
    reading();
    for (int run = 0; run < runs; ++run)
        fastMs.push_back(measure(reading).ms);
    cups.setDefault(QStringLiteral("Slow"));
    reading();
    for (int run = 0; run < runs; ++run)
        slowMs.push_back(measure(reading).ms);
    const double fast = median(fastMs), slow = median(slowMs);
    std::printf("%-34s %10s\n", "", "median ms");
    std::printf("%-34s %10.1f\n", "restored, fast PDF queue", fast);
    std::printf("%-34s %10.1f\n", "restored, queue with a 10 s filter", slow);
    std::printf("target: the 10 s queue within 50 ms of the fast one: %+.1f ms\n\n", slow - fast);

    std::vector<double> lateMs;
    Clock::time_point shown;
    Application->SetErrorBoxHook([&](const QString &, const QString &) { shown = Clock::now(); });
    for (int run = 0; run < failing; ++run) {
        const QByteArray queue = "Failing" + QByteArray::number(run);
        cups.setDefault(QString::fromLatin1(queue));
        shown = {};
        std::atomic<bool> stop = false;
        Clock::time_point givenUp;
        reading();
        std::thread watch([&] { givenUp = whenGivenUp(queue.constData(), stop); });
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (shown == Clock::time_point() && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        stop = true;
        watch.join();
        if (shown == Clock::time_point()) {
            std::fprintf(stderr, "print_bench: the late failure was never shown\n");
            return 1;
        }
        lateMs.push_back(std::chrono::duration<double, std::milli>(shown - givenUp).count());
    }
    std::printf("%-34s %10.1f   (%.1f to %.1f)\n", "job given up to error box", median(lateMs),
                *std::min_element(lateMs.begin(), lateMs.end()), *std::max_element(lateMs.begin(), lateMs.end()));
    std::printf("target: within 1000 ms of the print system's word\n");
    // The slow queue's pages are left to the scheduler, which goes now.
    Application->SetErrorBoxHook([](const QString &, const QString &) {});
    return 0;
}
