/*
 * Paints the viewer's icons as vector shapes and supplies them as QIcons or finished tool buttons.
 * The draw functions work in units of a 16 by 16 grid with y running down. GlyphEngine scales that
 * grid to the pixel size Qt asks for, applies the style's look for disabled and selected icons,
 * and caches the result per engine. Callers need only drawIcon() or glyphButton().
 */
#include "helpviewer/Glyphs.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

namespace omenwick::help {

namespace {

// The pages are painted first and the cover over them: pages reach down to 14.2 and the cover to
// 12.5, so a strip of 1.7 units shows below it.
void drawBook(QPainter &p, const QColor &maroon)
{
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
}

// Points left, with the tip at x = 1.5. The outline is symmetric about y = 8, so mirroring it
// sideways gives a matching right arrow.
void drawArrow(QPainter &p, const QColor &maroon)
{
    const QPointF arrow[] = {{1.5, 8.0}, {8.0, 1.8}, {8.0, 5.5}, {14.5, 5.5},
                             {14.5, 10.5}, {8.0, 10.5}, {8.0, 14.2}};
    p.setPen(Qt::NoPen);
    p.setBrush(maroon);
    p.drawPolygon(arrow, 7);
}

// A chevron pointing up; Down turns it over.
void drawChevron(QPainter &p, const QColor &maroon)
{
    p.setPen(QPen(maroon, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF chevron[] = {{3.5, 10.5}, {8.0, 6.0}, {12.5, 10.5}};
    p.drawPolyline(chevron, 3);
}

void drawCross(QPainter &p)
{
    p.setPen(QPen(QColor(90, 90, 90), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
    p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
}

// The ring has its centre at 6.5 and a radius of 4, so it crosses the diagonal near 9.3; the
// handle starts at 9.6 to join it under the pen's width.
void drawLens(QPainter &p)
{
    p.setPen(QPen(QColor(110, 110, 110), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2.5, 2.5, 8.0, 8.0));
    p.setPen(QPen(QColor(110, 110, 110), 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.6, 9.6), QPointF(13.5, 13.5));
}

// Amber, as warnings are everywhere; Qt's own is a bitmap that turns to
// blocks on a scaled screen.
void drawWarning(QPainter &p)
{
    const QPointF triangle[] = {{8.0, 1.3}, {15.0, 14.2}, {1.0, 14.2}};
    p.setPen(QPen(QColor(168, 112, 0), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(250, 196, 45));
    p.drawPolygon(triangle, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 40, 0));
    // The bar ends at 10.4 and the dot starts at 11.15, which keeps a gap between them at larger
    // sizes.
    p.drawRoundedRect(QRectF(7.15, 5.0, 1.7, 5.4), 0.8, 0.8);
    p.drawEllipse(QPointF(8.0, 12.1), 0.95, 0.95);
}

// A printer with a sheet coming out of it.
void drawPrinter(QPainter &p, const QColor &maroon)
{
    // Painted back to front: the rear sheet, the body over its lower edge, then the printed sheet
    // over the body. Another order would hide the wrong parts.
    p.setPen(QPen(QColor(120, 120, 120), 0.6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7.0, 4.5));
    p.setPen(Qt::NoPen);
    p.setBrush(maroon);
    p.drawRoundedRect(QRectF(1.5, 5.5, 13.0, 6.5), 1.2, 1.2);
    p.setPen(QPen(QColor(120, 120, 120), 0.6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 9.5, 7.0, 5.0));
    p.setPen(QPen(QColor(150, 150, 150), 0.7));
    p.drawLine(QPointF(6.0, 11.5), QPointF(10.0, 11.5));
    p.drawLine(QPointF(6.0, 13.0), QPointF(9.0, 13.0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 196, 45));
    p.drawEllipse(QPointF(12.3, 7.5), 0.7, 0.7);
}

} // namespace

namespace {

// Draws the glyph afresh for each size asked, so that it stays sharp at any
// scale of the screen, 125 % and 175 % as well as whole ones.
class GlyphEngine : public QIconEngine {
public:
    explicit GlyphEngine(Glyph glyph)
        : m_glyph(glyph)
    {
    }

    // The rectangle is in logical units, so the picture is made in device pixels: 16 units at 125
    // % need 20 pixels. Setting the ratio on the image makes it cover 16 units again without being
    // resampled.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = pixmap(rect.size() * ratio, mode, state);
        image.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        // Height takes bits 0 to 19, width 20 to 39, the mode 40 to 47 and the glyph those above,
        // so sizes below 1048576 cannot collide. The icon state is left out because it does not
        // change the picture.
        const quint64 key = (quint64(m_glyph) << 48) | (quint64(mode) << 40) | (quint64(size.width()) << 20)
                            | quint64(size.height());
        if (const auto it = m_cache.constFind(key); it != m_cache.cend())
            return *it;
        QPixmap image(size);
        // A new pixmap's contents are undefined, so it must be cleared before the shapes go on.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The largest square that fits is centred: 24 by 16 gives a side of 16 and a shift of 4 to
        // the right.
        const int side = std::min(size.width(), size.height());
        p.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
        p.scale(side / 16.0, side / 16.0);
        draw(p);
        // The painter must let go of the pixmap before the style reads it and the variable is
        // reassigned.
        p.end();
        if (mode == QIcon::Disabled || mode == QIcon::Selected) {
            QStyleOption option;
            option.palette = QApplication::palette();
            image = QApplication::style()->generatedIconPixmap(mode, image, &option);
        }
        m_cache.insert(key, image);
        return image;
    }

    // Vector shapes can be made at whatever size is asked, so none is rounded to a stock size.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new GlyphEngine(m_glyph); }
    QString key() const override { return QStringLiteral("omenwick-glyph"); }

private:
    void draw(QPainter &p) const
    {
        const QColor maroon(128, 0, 64);
        // Mirrored: Forward from Back, Down from Up.
        if (m_glyph == Glyph::Forward) {
            // Together these map x to 16 - x, moving the arrow's tip from 1.5 to 14.5. Without the
            // shift the picture would land left of the grid.
            p.translate(16, 0);
            p.scale(-1, 1);
        } else if (m_glyph == Glyph::Down) {
            p.translate(0, 16);
            p.scale(1, -1);
        }
        switch (m_glyph) {
        case Glyph::Book: drawBook(p, maroon); break;
        case Glyph::Back:
        case Glyph::Forward: drawArrow(p, maroon); break;
        case Glyph::Up:
        case Glyph::Down: drawChevron(p, maroon); break;
        case Glyph::Close: drawCross(p); break;
        case Glyph::Search: drawLens(p); break;
        case Glyph::Warning: drawWarning(p); break;
        case Glyph::Print: drawPrinter(p, maroon); break;
        }
    }

    Glyph m_glyph;
    QHash<quint64, QPixmap> m_cache;
};

} // namespace

QIcon drawIcon(Glyph glyph)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphEngine(glyph));
}

QToolButton *glyphButton(QWidget *parent, Glyph glyph, const QString &name, const QString &tip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(drawIcon(glyph));
    button->setToolTip(tip);
    // The tip less its keys, for a screen reader.
    button->setAccessibleName(tip.section(QStringLiteral(" ("), 0, 0));
    button->setAutoRaise(true);
    // The button is reached by Tab but takes no focus on a click, so clicking it leaves the cursor
    // in a text field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Call this after the clear button is enabled; until then there is no action to find and nothing
// happens.
void nameClearButton(QLineEdit *field)
{
    // Qt's clear button is an action of the field, found by Qt's own name.
    if (auto *clear = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(QStringLiteral("Clear"));
}

} // namespace omenwick::help
