#pragma once

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/NewBtn.h"
#include "platform/Printpag.h"

#include <array>

// The card reading window: one or three cards dealt from a face-down deck,
// each turned up in its slot with its meaning written below.
class TCardForm : public TForm {
    Q_OBJECT

public:
    explicit TCardForm(QWidget *owner = nullptr);

    // In creation order, which is also the stacking order: M lies above the
    // deck and its caption and takes their clicks once the reading is done.
    TImage *CardDeck;
    TLabel *Label1;
    TImage *Card1;
    TImage *Card2;
    TImage *Card3;
    TColorBtn *CancelBtn;
    TColorBtn *PrintBtn;
    TMemo *M;
    TPrintPage *PrintPage1;

    // The state of this reading; a new reading is a new window.
    std::array<bool, 53> CardUsed{}; // indexed 1..52
    int NextSlot = 1;                // 1..3, 4 once the reading is complete
    bool MayClose = false;

    // Handlers, in the order a reading meets them.
    void FormCreate() override;
    void FormShow() override;
    void CardDeckClick(QObject *sender);
    void FormKeyPress(QChar key) override;
    void CancelBtnClick(QObject *sender);
    void FormCloseQuery(bool &canClose) override;
    void FormClose(TCloseAction &action) override;
    void PrintBtnClick(QObject *sender);

private:
    TImage *Slot(int slot) const;
    void LayOutFinishedReading();

    bool m_picturesShown = false;
};
