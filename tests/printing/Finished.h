#pragma once

// Finished readings of every kind, and pages to print them on.

#include "readings/cards/Threecrd.h"
#include "readings/dice/Dice.h"
#include "readings/dominoes/Domunit.h"
#include "shell/Globals.h"

#include "../ReadingFixture.h"

#include <QImage>

#include <climits>

inline void finish(TCardForm *form)
{
    for (int deal = 0; deal < 3 && !form->PrintBtn->isVisibleTo(form); ++deal)
        form->CardDeckClick(nullptr);
}

inline void finish(Tdominoes *form)
{
    while (form->NextSlot <= 3)
        form->Label1Click(nullptr);
}

inline void finish(TDiceForm *form)
{
    form->DiceClickClick(nullptr);
    while (form->Timer1->Enabled())
        form->Timer1Timer(nullptr);
}

// Opens a reading of the kind a test row names, finishes it and runs `during`
// on it: "three cards", "one card", "dominoes" or "dice".
inline bool runFinished(const QString &kind, const std::function<void(TForm *)> &during)
{
    if (kind == QLatin1String("dice"))
        return runReading(DiceForm, [&](TDiceForm *f) { finish(f); during(f); });
    if (kind == QLatin1String("dominoes"))
        return runReading(dominoes, [&](Tdominoes *f) { finish(f); during(f); });
    CardCount = kind == QLatin1String("one card") ? 1 : 3;
    return runReading(CardForm, [&](TCardForm *f) { finish(f); during(f); });
}

inline void pressPrint(TForm *form)
{
    form->findChild<TColorBtn *>(QStringLiteral("PrintBtn"))->click();
}

// A white page of the given size in printer pixels at `dpi`.
inline QImage blankPage(int dpi, QSize size)
{
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    const int dotsPerMetre = qRound(dpi / 0.0254);
    page.setDotsPerMeterX(dotsPerMetre);
    page.setDotsPerMeterY(dotsPerMetre);
    return page;
}

// The smallest rectangle holding every pixel of `within` that is not white.
inline QRect inked(const QImage &page, QRect within)
{
    within &= page.rect();
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = within.left(); x <= within.right(); ++x) {
            if ((line[x] & 0xffffff) == 0xffffff)
                continue;
            left = qMin(left, x);
            right = qMax(right, x);
            top = qMin(top, y);
            bottom = qMax(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Two pages alike up to the smoothing of glyph edges, which Qt draws a shade
// differently once a large glyph is in its cache.
inline bool samePage(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (qAbs(qRed(p[x]) - qRed(q[x])) > 64 || qAbs(qGreen(p[x]) - qGreen(q[x])) > 64
                || qAbs(qBlue(p[x]) - qBlue(q[x])) > 64)
                return false;
    }
    return true;
}
