#pragma once

#include <QSize>
#include <QString>
#include <functional>

class QPaintDevice;
class QPainter;
class QWidget;

// One page on the system's default printer, CUPS's default destination.
//
// The page is drawn into a PDF on the paper the job will print on (the
// user's lpoptions for the printer, else the queue's default), with that
// paper's printable area, in the printer's orientation and resolution, so
// pictures and text go to the printer as they are instead of as a page-sized
// bitmap. Coordinates are printer pixels from the printable area's top-left
// corner. The job goes with the same paper and orientation, so the print
// system neither scales nor crops it.
//
// Returns once the print system has accepted the job; every call to libcups
// runs on a thread of its own while the program's windows go on being
// served. The job is then followed in the background for as long as the
// print system works on it; if it gives the job up, the standard error box
// says so later, naming what was printed (PrintedAs), and a job that waits
// on a stopped queue or is held is told once.
//
// Raises "Printer selected is not valid" when there is no default printer or
// it cannot be asked for its paper, "The print system does not answer" when
// it keeps silent for 10 s; any other failure raises the print system's own
// reason. A page that could not be written whole is never sent. A page that
// was begun is otherwise always handed over, also when drawing it fails
// half-way.
void PrintOnePage(const QString &jobName, const std::function<void(QPainter &page)> &draw);

// Names what the pages printed while it lives are ("three-card reading"),
// for what is told of their jobs after the print has returned; "page" else.
class PrintedAs {
public:
    explicit PrintedAs(const QString &what);
    ~PrintedAs();
    PrintedAs(const PrintedAs &) = delete;
    PrintedAs &operator=(const PrintedAs &) = delete;

private:
    QString m_before;
};

// A job's name: the program's title and the window's.
QString JobNameFor(const QWidget *form);

// Waits, serving events, until every job handed over has been followed to
// its end (a test or a benchmark that is about to take its print system away).
// Returns false if some are still followed after `ms`.
bool WaitForPrintJobs(int ms);

// Test seam: while set, pages are drawn on this device and go to no printer.
void SetPageDevice(QPaintDevice *device);

// Test seam: runs at the steps where a print can fail from outside; what it
// raises is that step's failure. PageDrawn comes before the page is ended,
// JobTaken once the print system has given the job its number.
enum class PrintStep { PageDrawn, JobTaken };
void SetPrintStepHook(std::function<void(PrintStep step)> hook);

// The resolution of the page, when something other than the printer's own is
// wanted (a benchmark); 0 goes back to the printer's.
void SetPrintResolutionOverride(int dotsPerInch);

// The size in which a picture of w x h is printed to fit a printable area of
// W x H, keeping its proportions: as high as the area when it is then
// narrower than the area, otherwise as wide.
QSize FitToPage(QSize picture, QSize printable);

// How a window's print operation scales its picture.
enum TPrintScale { poPrintToFit };

// A window's own print operation: a picture of its client area as it draws
// itself now, made apart from the screen at screen resolution, printed at the
// printable area's corner.
void PrintClientArea(QWidget *form, const QString &jobName, TPrintScale scale);
