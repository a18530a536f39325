#pragma once

#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/NewBtn.h"

// The main window: seven picture buttons over the vine wallpaper.
class TForm1 : public TForm {
    Q_OBJECT

public:
    explicit TForm1(QWidget *owner = nullptr);
    ~TForm1() override;

    // In control order, which decides a shared mnemonic letter.
    TImage *Image1;
    TColorBtn *ThreeCardBtn;
    TColorBtn *OneCardBtn;
    TColorBtn *ExitBtn;
    TColorBtn *DominoBtn;
    TColorBtn *DiceBtn;
    TColorBtn *HelpBtn;
    TColorBtn *OptionBtn;
    TPopupMenu *PopupMenu;
    TMenuItem *About1;

    void ThreeCardBtnClick(QObject *sender);
    void DominoBtnClick(QObject *sender);
    void DiceBtnClick(QObject *sender);
    void HelpBtnClick(QObject *sender);
    void OptionBtnClick(QObject *sender);
    void ExitBtnClick(QObject *sender);
    void About1Click(QObject *sender);

protected:
    void FormCreate() override;
    void FormResize() override;
    void FormClose(TCloseAction &action) override;
};
