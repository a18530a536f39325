#pragma once

// What a finished reading shows: the slots of its pieces and what it wrote.

#include "../printing/Finished.h"

inline QList<TImage *> piecesOf(TForm *form)
{
    if (auto *cards = qobject_cast<TCardForm *>(form))
        return CardCount == 1 ? QList<TImage *>{cards->Card2} : QList<TImage *>{cards->Card1, cards->Card2, cards->Card3};
    if (auto *tiles = qobject_cast<Tdominoes *>(form))
        return {tiles->Image1, tiles->Image2, tiles->Image3};
    auto *dice = static_cast<TDiceForm *>(form);
    return {dice->Image1, dice->Image2, dice->Image3};
}

// The reading text, or the dice's sentence.
inline QStringList readingOf(TForm *form)
{
    if (auto *dice = qobject_cast<TDiceForm *>(form))
        return {dice->Fortune->Caption()};
    return form->findChild<TMemo *>(QStringLiteral("M"))->Lines();
}

// Everything of a finished reading that must survive a failed print.
struct ReadingSeen {
    QStringList text;
    QList<qint64> pictures;
    QStringList captions;
    int height = 0;

    explicit ReadingSeen(TForm *form)
    {
        text = readingOf(form);
        for (const TImage *piece : piecesOf(form))
            pictures << piece->Picture().cacheKey();
        for (const TColorBtn *button : form->findChildren<TColorBtn *>())
            if (button->isVisibleTo(form))
                captions << button->objectName() + QLatin1Char(' ') + button->Caption() + (button->isEnabled() ? "" : " disabled");
        height = form->Height();
    }
    bool operator==(const ReadingSeen &) const = default;
};
