#include "helpviewer/HelpPrint.h"

#include "helpviewer/Glyphs.h"
#include "helpviewer/HelpWindow.h"

#include <QAbstractButton>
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

#include <memory>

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

// Qt keeps the paper it had when another printer is chosen, if that one has
// it too: the chosen printer's own paper, as its queue and the user's
// lpoptions set it, is what a user expects to print on.
void usePrinterPaper(QPrinter &printer)
{
    const QPrinterInfo info(printer);
    if (info.isNull())
        return;
    const QPageSize paper = info.defaultPageSize();
    if (paper.isValid())
        printer.setPageSize(paper);
}

// Qt's print engine hands the job to CUPS and never asks whether CUPS took
// it; libcups, which Qt's print support has loaded, knows: the reason it was
// refused, or nothing.
QString refusal()
{
    void *cups = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!cups)
        return {};
    const auto lastError = reinterpret_cast<decltype(&cupsLastError)>(dlsym(cups, "cupsLastError"));
    const auto lastErrorString = reinterpret_cast<decltype(&cupsLastErrorString)>(dlsym(cups, "cupsLastErrorString"));
    QString why;
    if (lastError && lastErrorString && lastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        why = QString::fromUtf8(lastErrorString()).trimmed();
        if (why.isEmpty())
            why = QStringLiteral("the print system gave no reason");
    }
    dlclose(cups);
    return why;
}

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
    QWidget *window = page->window();
    // The topic as it is now: a request for another may come in while the
    // dialog is open.
    const std::unique_ptr<QTextDocument> topic(page->document()->clone());
    const int zoom = page->zoom();

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setPageMargins(QMarginsF(18, 15, 18, 15), QPageLayout::Millimeter);
    usePrinterPaper(printer);
    const QString printerBefore = printer.printerName();
    const QPageSize paperBefore = printer.pageLayout().pageSize();

    QPrintDialog dialog(&printer, window);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setWindowTitle(QStringLiteral("Print Topic"));
    dialog.setMinMax(1, 9999);
    DialogOnScreen onScreen;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        showOptionsAtOnce(dialog);
    else
        dialog.installEventFilter(&onScreen);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Another printer, and no other paper chosen for it: its own.
    if (printer.outputFormat() == QPrinter::NativeFormat && printer.printerName() != printerBefore
        && printer.pageLayout().pageSize().isEquivalentTo(paperBefore))
        usePrinterPaper(printer);

    const bool native = printer.outputFormat() == QPrinter::NativeFormat;
    const QString where = native ? printer.printerName() : printer.outputFileName();
    const bool range = printer.printRange() == QPrinter::PageRange;
    if (printTopic(*topic, title, zoom, printer, range ? printer.fromPage() : 1, range ? printer.toPage() : 0) < 0)
        warn(window, QStringLiteral("The topic cannot be printed on %1.").arg(where));
    else if (const QString why = native ? refusal() : QString(); !why.isEmpty())
        warn(window, QStringLiteral("The printer %1 did not take the topic: %2").arg(where, why));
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
               int last)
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
