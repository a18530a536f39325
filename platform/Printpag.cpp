/*
 * Turns a window's direct child pictures and text boxes into a printed page. Print hands PaintPage
 * to the printing layer as its drawing callback, and PaintPage works on whatever device its
 * painter has. For each child that Printable lets through, it scales the rectangle from design
 * pixels to device pixels, then draws it by type. Heights and borders set for the page alone take
 * precedence over the widget's own, and they stay in force over later prints until
 * ClearPageLayout.
 */
#include "platform/Printpag.h"

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Printer.h"

#include <QPainter>
#include <QPaintDevice>

namespace {

int tagOf(const QWidget *control)
{
    if (auto *image = qobject_cast<const TImage *>(control))
        return image->Tag();
    if (auto *memo = qobject_cast<const TMemo *>(control))
        return memo->Tag();
    return 0;
}

// The pen, brush and text background that every control starts from.
void resetTools(QPainter &page, double sy)
{
    // The pen is one design pixel thick, cut to whole device pixels: at 600 dpi and 96 design
    // pixels per inch, sy is 6.25 and the pen 6.
    page.setPen(QPen(Qt::black, int(sy), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    page.setBrush(Qt::NoBrush);
    page.setBackground(Qt::white);
    page.setBackgroundMode(Qt::TransparentMode);
    page.setClipping(false);
    page.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

void paintPicture(QPainter &page, const TImage &image, const QRect &rect)
{
    const QImage picture = image.Picture();
    if (picture.isNull())
        return;
    // Hard pixel edges: the card's pixels stay square on paper.
    page.drawImage(rect, picture);
}

void paintText(QPainter &page, const TMemo &memo, TBorderStyle border, const QRect &rect, double sx, double sy,
               int designDpi)
{
    QFont font = memo.font();
    // The same point size as on the screen; a font given in pixels is in the
    // window's pixels, so 13 of them are 10 points.
    if (font.pixelSize() > 0)
        font.setPointSize(qRound(font.pixelSize() * 72.0 / designDpi));
    page.setFont(font);
    // Measured against the page's device, so the line height is in the same pixels as the
    // rectangle.
    const QFontMetrics metrics(page.font(), page.device());

    QRect area = rect;
    if (border == bsSingle) {
        page.drawRect(rect);
        area.adjust(2 * int(sx), 3 * int(sy), -2 * int(sx), 0);
    }
    // Keeps one line's height free at the bottom; a box too low for that shows its frame at most,
    // and no text.
    area.setBottom(area.bottom() - metrics.height());
    // The page's paper ends at the printable area: a line across its bottom
    // would run into the margin that the printer cannot reach.
    area &= QRect(0, 0, page.device()->width(), page.device()->height());
    if (area.width() <= 0 || area.height() <= 0)
        return;

    // Set only after the frame is drawn, which keeps the black pen of resetTools.
    page.setPen(memo.palette().color(QPalette::Text));
    page.setClipRect(area);
    page.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs, memo.Text());
}

} // namespace

TPrintPage::TPrintPage(QObject *owner) : QObject(owner) {}

void TPrintPage::SetPageHeight(const QWidget *control, int height)
{
    m_heights.insert(control, height);
}

int TPrintPage::PageHeight(const QWidget *control) const
{
    if (const auto it = m_heights.constFind(control); it != m_heights.cend())
        return *it;
    if (const auto *form = qobject_cast<const TForm *>(control))
        return form->Height();
    return control->height();
}

void TPrintPage::SetPageBorder(const TMemo *memo, TBorderStyle style)
{
    m_borders.insert(memo, style);
}

TBorderStyle TPrintPage::PageBorder(const TMemo *memo) const
{
    return m_borders.value(memo, memo->BorderStyle());
}

void TPrintPage::ClearPageLayout()
{
    m_heights.clear();
    m_borders.clear();
}

bool TPrintPage::Printable(const QWidget *control) const
{
    // Asks about visibility relative to the window, so a window that is itself hidden can still be
    // printed.
    if (!control->isVisibleTo(FormName))
        return false;
    const int tag = tagOf(control);
    // A negative tag keeps a control off every page. Otherwise the tag must hold all bits of
    // PrintTags: with 6, tag 7 prints and tag 2 does not.
    return tag >= 0 && (PrintTags == 0 || (tag & PrintTags) == PrintTags);
}

void TPrintPage::PaintPage(QPainter &page) const
{
    if (!FormName)
        return;
    const double sx = page.device()->logicalDpiX() / double(DesignPixelsPerInch);
    const double sy = page.device()->logicalDpiY() / double(DesignPixelsPerInch);

    for (QObject *child : FormName->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (!control || control->isWindow() || !Printable(control))
            continue;
        const QRect r(control->pos(), QSize(control->width(), PageHeight(control)));
        // Each edge by itself, so neighbours meet on paper as they do on screen.
        const int left = int((r.x() + LeftOffset) * sx);
        // With sx 6.25 and no offset, a control ending at 15 and its neighbour starting there both
        // get 93.
        const int right = int((r.x() + r.width() + LeftOffset) * sx);
        const int top = int((r.y() + TopOffset) * sy);
        const int bottom = int((r.y() + r.height() + TopOffset) * sy);
        const QRect rect(QPoint(left, top), QSize(right - left, bottom - top));

        page.save();
        resetTools(page, sy);
        if (auto *image = qobject_cast<TImage *>(control))
            paintPicture(page, *image, rect);
        else if (auto *memo = qobject_cast<TMemo *>(control))
            paintText(page, *memo, PageBorder(memo), rect, sx, sy, DesignPixelsPerInch);
        // Also drops the clip that paintText set, so it cannot cut the next control.
        page.restore();
    }
}

void TPrintPage::Print()
{
    PrintOnePage(JobNameFor(FormName), [this](QPainter &page) { PaintPage(page); });
}
