/*
 * Builds the main menu window and starts the readings from it. The constructor makes the buttons
 * from a table that ties each to its handler, and FormResize recentres them as one block when the
 * window changes size. FormCreate runs the splash screen modally to its end and makes sure the
 * Help button has a file name to use. The reading handlers pass a global window reference to
 * OpenReading, which blocks until that reading closes. Closing this window terminates the
 * application.
 */
#include "shell/Cardunit.h"

#include "platform/Application.h"
#include "platform/Pictures.h"
#include "platform/WinHelp.h"
#include "readings/cards/Threecrd.h"
#include "readings/dice/Dice.h"
#include "readings/dominoes/Domunit.h"
#include "shell/Globals.h"
#include "shell/OpenReading.h"
#include "shell/Splash.h"

#include <cstdint>

namespace {
// The layout rule's "div": signed 16-bit division truncating toward zero.
std::int16_t div16(int a, int b)
{
    // Both operands are cut to 16 bits before dividing, so values outside -32768..32767 wrap.
    // Truncation shows when the window is smaller than the button block: a height of 300 gives
    // (300 - 309) / 2 = -4, not -5. The divisor must not be zero; the callers pass 2.
    return static_cast<std::int16_t>(static_cast<std::int16_t>(a) / static_cast<std::int16_t>(b));
}
}

TForm1::TForm1(QWidget *owner)
    : TForm(owner)
{
    // The layout rule reads the window through this reference, from the start.
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    SetCaption(QStringLiteral("Omenwick!"));
    SetColor(QColor(192, 192, 192));
    SetHelpContext(1);
    SetBorderIcons(biSystemMenu | biMinimize | biMaximize);

    // Made before the buttons, so as the earliest sibling it lies behind them.
    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->SetCenter(true);
    Image1->SetPicture(Picture(QStringLiteral("BACKGROUND")));
    Image1->SetAlignClient(true);

    struct Design {
        TColorBtn *&button;
        const char *name;
        const char *caption;
        QRect stored;
        const char *glyph;
        int numGlyphs;
        int spacing;
        void (TForm1::*click)(QObject *);
    };
    // The row order is the creation order, which settles the letter O shared by One-Card and
    // Options. Each row holds a member pointer by reference, so the loop below can fill it in.
    const Design design[] = {
        {ThreeCardBtn, "ThreeCardBtn", "&Three-Card Fortune", {35, 32, 140, 90}, "GLYPH_THREECARD", 1, 11, &TForm1::ThreeCardBtnClick},
        {OneCardBtn, "OneCardBtn", "&One-Card Fortune", {193, 32, 140, 90}, "GLYPH_ONECARD", 1, 11, &TForm1::ThreeCardBtnClick},
        {ExitBtn, "ExitBtn", "E&xit", {253, 238, 80, 90}, "GLYPH_EXIT", 2, 23, &TForm1::ExitBtnClick},
        {DominoBtn, "DominoBtn", "&Dominoes", {35, 135, 140, 90}, "GLYPH_DOMINO", 1, 11, &TForm1::DominoBtnClick},
        {DiceBtn, "DiceBtn", "D&ice", {193, 135, 140, 90}, "GLYPH_DICE", 1, 8, &TForm1::DiceBtnClick},
        {HelpBtn, "HelpBtn", "&Help", {35, 238, 80, 90}, "GLYPH_HELP", 1, 7, &TForm1::HelpBtnClick},
        {OptionBtn, "OptionBtn", "&Options", {144, 238, 80, 90}, "GLYPH_OPTIONS", 1, 11, &TForm1::OptionBtnClick},
    };
    for (const Design &d : design) {
        auto *b = new TColorBtn(this);
        b->setObjectName(QLatin1String(d.name));
        b->SetBounds(d.stored.x(), d.stored.y(), d.stored.width(), d.stored.height());
        b->SetColor(QColor(128, 0, 64));
        b->setFont(ArialFont(13, true));
        b->SetFontColor(Qt::white);
        b->SetLayout(blGlyphTop);
        b->SetStyle(bsWin31);
        b->SetGlyph(Picture(QLatin1String(d.glyph)));
        b->SetNumGlyphs(d.numGlyphs);
        b->SetSpacing(d.spacing);
        b->SetCaption(QLatin1String(d.caption));
        // The handler pointer is copied into the closure, because the table is a local that is
        // gone once the constructor returns.
        b->OnClick = [this, click = d.click](QObject *sender) { (this->*click)(sender); };
        d.button = b;
    }
    // ThreeCardBtnClick serves both card buttons and reads the number of cards from the tag.
    ThreeCardBtn->SetTag(3);
    OneCardBtn->SetTag(1);
    ExitBtn->SetCancel(true);
    ExitBtn->SetHelpContext(15);
    setTabOrder(ThreeCardBtn, OneCardBtn);
    setTabOrder(OneCardBtn, DominoBtn);
    setTabOrder(DominoBtn, DiceBtn);
    setTabOrder(DiceBtn, HelpBtn);
    setTabOrder(HelpBtn, ExitBtn);
    setTabOrder(ExitBtn, OptionBtn);
    SetMnemonicsWithoutAlt(true);

    PopupMenu = new TPopupMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    About1 = new TMenuItem(PopupMenu);
    About1->setObjectName(QStringLiteral("About1"));
    About1->SetCaption(QStringLiteral("&About"));
    About1->OnClick = [this](QObject *sender) { About1Click(sender); };
    PopupMenu->Add(About1);

    // Right clicks open nothing; only the Options button opens the menu.
    setContextMenuPolicy(Qt::NoContextMenu);

    // Sized only after the loop has filled the button pointers, since FormResize uses all of them.
    SetBounds(0, 0, 376, 386);
    ThreeCardBtn->setFocus();
}

TForm1::~TForm1()
{
    // Cleared only if it still points here, so a newer window would keep its reference. FormResize
    // tests for the null.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate()
{
    // Set up first, so it runs also when the splash cannot be made.
    struct Finally {
        ~Finally()
        {
            // Runs on a normal return and on an exception alike. If Create threw, SplashForm was
            // not assigned here, and deleting a null pointer does nothing.
            delete SplashForm;
            SplashForm = nullptr;
            // However the splash's run ended, help works from the main
            // window's first moment.
            if (Application->HelpFile().isEmpty())
                TSplashForm::NameHelpFile();
        }
    } finally;
    // Its window may be up already (start-up); its controls are made here.
    SplashForm = TSplashForm::Create(nullptr);
    SplashForm->DoCreate();
    SplashForm->ShowModal();
}

void TForm1::FormResize()
{
    if (!Form1)
        return;
    const int W = Form1->Width();
    const int H = Form1->Height();
    // Three rows of a 90 pixel button and a 13 pixel gap make 309. At a height of 386 the first
    // row starts at 77 / 2 = 38, the next two at 141 and 244.
    ThreeCardBtn->SetTop(div16(H - 309, 2));
    OneCardBtn->SetTop(ThreeCardBtn->Top());
    DominoBtn->SetTop(ThreeCardBtn->Top() + 103);
    DiceBtn->SetTop(DominoBtn->Top());
    HelpBtn->SetTop(DominoBtn->Top() + 103);
    OptionBtn->SetTop(HelpBtn->Top());
    ExitBtn->SetTop(HelpBtn->Top());
    // The block is two wide buttons and a 20 pixel gap: at a width of 376 its left edge is (376 -
    // 280 - 20) / 2 = 38, and the right column starts at 198.
    ThreeCardBtn->SetLeft(div16(W - 2 * ThreeCardBtn->Width() - 20, 2));
    OneCardBtn->SetLeft(ThreeCardBtn->Left() + ThreeCardBtn->Width() + 20);
    DominoBtn->SetLeft(ThreeCardBtn->Left());
    DiceBtn->SetLeft(OneCardBtn->Left());
    HelpBtn->SetLeft(ThreeCardBtn->Left());
    // Lines up the right edges of Exit and the dice button: 198 + 140 - 80 = 258.
    ExitBtn->SetLeft(DiceBtn->Left() + DiceBtn->Width() - ExitBtn->Width());
    OptionBtn->SetLeft(div16(W - OptionBtn->Width(), 2));
}

void TForm1::ThreeCardBtnClick(QObject *sender)
{
    // A sender that is not a button gives a null cast and falls back to three cards. CardCount is
    // set before OpenReading, which returns only when the reading is over.
    const auto *button = qobject_cast<TColorBtn *>(sender);
    CardCount = static_cast<std::int16_t>(button ? button->Tag() : 3);
    OpenReading(CardForm);
}

void TForm1::DominoBtnClick(QObject *)
{
    OpenReading(dominoes);
}

void TForm1::DiceBtnClick(QObject *)
{
    OpenReading(DiceForm);
}

void TForm1::HelpBtnClick(QObject *)
{
    // The name was set by the splash timer or, failing that, at the end of FormCreate.
    WinHelp(this, Application->HelpFile(), HELP_CONTENTS, 0);
}

void TForm1::OptionBtnClick(QObject *)
{
    // Outer frame position plus client coordinates: the menu opens up and to
    // the left of the button's corner by the frame, as it always did.
    PopupMenu->Popup(Form1->Left() + OptionBtn->Left(), Form1->Top() + OptionBtn->Top());
}

void TForm1::ExitBtnClick(QObject *)
{
    Close();
}

void TForm1::About1Click(QObject *)
{
    MessageDlg(QStringLiteral("Omenwick") + QLatin1Char(' ') + QStringLiteral(OMENWICK_VERSION), mtInformation, mbOK, 12);
}

void TForm1::FormClose(TCloseAction &action)
{
    action = caFree;
    Application->Terminate();
}
