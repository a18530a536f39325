#include "readings/cards/CardText.h"

#include "readings/cards/CardMeanings.h"
#include "readings/cards/Threecrd.h"
#include "shell/Globals.h"

void CardText(int n)
{
    // Only a card reading has a text to write to; anything else appends nothing.
    if (n < 1 || n > 52 || !CardForm)
        return;
    const CardMeaning &entry = CardMeanings[n - 1];
    TMemo *M = CardForm->M;
    M->Add(QString::fromLatin1(entry.heading));
    M->Add(QString());
    M->Add(QString::fromLatin1(entry.first));
    if (entry.second) {
        M->Add(QString());
        M->Add(QString::fromLatin1(entry.second));
    }
}
