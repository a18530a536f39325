#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// Looking at screenshots: colours as a screen shows them, give or take a
// few steps of smoothing or colour depth.
inline bool near(QRgb a, QColor b)
{
    return qAbs(qRed(a) - b.red()) < 8 && qAbs(qGreen(a) - b.green()) < 8 && qAbs(qBlue(a) - b.blue()) < 8;
}

// Pixels of a colour inside a rectangle of the shot.
inline int count(const QImage &shot, const QRect &area, QColor colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += near(shot.pixel(x, y), colour);
    return n;
}
