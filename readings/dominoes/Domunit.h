#pragma once

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/NewBtn.h"
#include "platform/Printpag.h"

#include <array>

// The domino reading window: three tiles drawn from a double-six set, each
// turned up in its slot, their meanings shown once the third is down.
class Tdominoes : public TForm {
    Q_OBJECT

public:
    explicit Tdominoes(QWidget *owner = nullptr);

    // In creation order, which is also the stacking order: M lies above the
    // deck and its caption and takes their clicks once the reading is done.
    TImage *Deck;
    TImage *Image1;
    TImage *Image2;
    TImage *Image3;
    TLabel *Label1;
    TColorBtn *CancelBtn;
    TColorBtn *PrintBtn;
    TMemo *M;
    TPrintPage *PrintPage1;

    // The state of this reading; a new reading is a new window.
    std::array<bool, 29> TileUsed{}; // indexed 1..28
    int NextSlot = 1;                // 1..3, 4 once the reading is complete
    bool MayClose = false;

    // Handlers, in the order a reading meets them.
    void FormCreate() override;
    void FormShow() override;
    void Label1Click(QObject *sender);
    void FormKeyPress(QChar key) override;
    void CancelBtnClick(QObject *sender);
    void FormCloseQuery(bool &canClose) override;
    void FormClose(TCloseAction &action) override;
    void PrintBtnClick(QObject *sender);

    // Appends the entry of tile n to M; a number outside 1..28 appends nothing.
    void DomText(int n);

private:
    TImage *Slot(int slot) const;
    void LayOutFinishedReading();
};

// Tile n in words, higher half first: "six-four", "blank-blank"; empty
// outside 1..28.
QString TileName(int n);
