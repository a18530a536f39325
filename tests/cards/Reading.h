#pragma once

#include "readings/cards/CardMeanings.h"
#include "readings/cards/Threecrd.h"
#include "shell/Globals.h"
#include "shell/OpenReading.h"

#include "../ReadingFixture.h"

#include <functional>

// What the user sees of one card: its entry as lines of the reading text.
inline QStringList entryLines(int n)
{
    const CardMeaning &m = CardMeanings[n - 1];
    QStringList lines{QString::fromLatin1(m.heading), QString(), QString::fromLatin1(m.first)};
    if (m.second)
        lines << QString() << QString::fromLatin1(m.second);
    return lines;
}

// Deals one card with a click on `target` and returns its number.
inline int deal(TCardForm *form, QWidget *target)
{
    const auto before = form->CardUsed;
    clickAt(form, target);
    return newlyUsed(before, form->CardUsed);
}

// Opens a card reading of `count` cards the way the main window does and
// runs `during` on it. Returns whether the window came up exactly once.
inline bool runReading(int count, const std::function<void(TCardForm *)> &during)
{
    CardCount = static_cast<std::int16_t>(count);
    return runReading(CardForm, during);
}
