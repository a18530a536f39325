#pragma once

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/NewBtn.h"
#include "platform/Printer.h"

#include <array>

// The dice reading window: three dice tumble for 29 throws, and the oracle
// speaks for the sum of the last.
class TDiceForm : public TForm {
    Q_OBJECT

public:
    explicit TDiceForm(QWidget *owner = nullptr);

    // In creation order, which is also the stacking order: the sentence lies
    // in front of its white panel.
    TLabel *Label1;
    TImage *Image1;
    TImage *Image2;
    TImage *Image3;
    TLabel *Fortune;
    TColorBtn *DiceClick;
    TColorBtn *CancelBtn;
    TColorBtn *PrintBtn;
    TTimer *Timer1;
    TPrintScale PrintScale = poPrintToFit;

    // The state of this reading; a new reading is a new window.
    int DiceTotal = 0;
    int RollTicks = 0;
    bool MayClose = false;

    // Handlers, in the order a reading meets them.
    void FormCreate() override;
    void FormShow() override;
    void DiceClickClick(QObject *sender);
    void Timer1Timer(QObject *sender);
    void CancelBtnClick(QObject *sender);
    void FormCloseQuery(bool &canClose) override;
    void FormClose(TCloseAction &action) override;
    void PrintBtnClick(QObject *sender);

    // Throws one die: adds its face to DiceTotal and returns its picture.
    QImage Roll();

private:
    void ThrowThree();
    void NameDice();
    void FinishReading();

    int m_lastFace = 0; // what the last Roll threw
    std::array<int, 3> m_faces{}; // what the dice show, for their spoken names
};

// The oracle's sentence for a sum of three dice; empty outside 3..18.
QString OracleFor(int sum);
