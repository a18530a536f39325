#include "helpviewer/Glyphs.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace omenwick::help {

namespace {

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
    p.drawRoundedRect(QRectF(7.15, 5.0, 1.7, 5.4), 0.8, 0.8);
    p.drawEllipse(QPointF(8.0, 12.1), 0.95, 0.95);
}

} // namespace

QIcon drawIcon(Glyph glyph)
{
    const QColor maroon(128, 0, 64);
    QIcon icon;
    // Up to a 32-pixel picture at twice the size.
    for (const int size : {16, 24, 32, 48, 64, 96, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        if (glyph == Glyph::Forward || glyph == Glyph::Down) {
            // Mirrored: Forward from Back, Down from Up.
            if (glyph == Glyph::Forward) {
                p.translate(16, 0);
                p.scale(-1, 1);
            } else {
                p.translate(0, 16);
                p.scale(1, -1);
            }
        }
        switch (glyph) {
        case Glyph::Book: drawBook(p, maroon); break;
        case Glyph::Back:
        case Glyph::Forward: drawArrow(p, maroon); break;
        case Glyph::Up:
        case Glyph::Down: drawChevron(p, maroon); break;
        case Glyph::Close: drawCross(p); break;
        case Glyph::Search: drawLens(p); break;
        case Glyph::Warning: drawWarning(p); break;
        }
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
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
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void nameClearButton(QLineEdit *field)
{
    // Qt's clear button is an action of the field, found by Qt's own name.
    if (auto *clear = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(QStringLiteral("Clear"));
}

} // namespace omenwick::help
