#include "readings/cards/Threecrd.h"

#include "platform/Accessible.h"
#include "platform/Pictures.h"
#include "platform/Random.h"
#include "printing/PrintReading.h"
#include "readings/cards/CardText.h"
#include "shell/Globals.h"

namespace {
const QColor silver(192, 192, 192);
// Deals as a click on the deck does; no control marks the letter.
constexpr Qt::Key dealKey = Qt::Key_D;

// Card n in words for screen readers, as the meanings table orders the deck.
QString CardName(int n)
{
    static const char *const ranks[] = {"Ace", "Two", "Three", "Four", "Five", "Six", "Seven",
                                        "Eight", "Nine", "Ten", "Jack", "Queen", "King"};
    static const char *const suits[] = {"Clubs", "Diamonds", "Hearts", "Spades"};
    return QString::fromLatin1(ranks[(n - 1) % 13]) + QLatin1String(" of ") + QLatin1String(suits[(n - 1) / 13]);
}
}

TCardForm::TCardForm(QWidget *owner)
    : TForm(owner)
{
    setObjectName(QStringLiteral("CardForm"));
    SetCaption(QStringLiteral("Three Card Fortune")); // FormShow replaces it
    SetColor(silver);
    setFont(SystemFont());
    SetHelpContext(2);
    SetBorderIcons(biMinimize | biMaximize);

    CardDeck = new TImage(this);
    CardDeck->setObjectName(QStringLiteral("CardDeck"));
    CardDeck->setGeometry(58, 156, 71, 95);
    CardDeck->setCursor(Qt::ArrowCursor);
    CardDeck->setAccessibleName(QStringLiteral("Deck"));
    SetPressAction(CardDeck, QStringLiteral("Deal a card"), QKeySequence(dealKey));
    CardDeck->OnClick = [this](QObject *sender) { CardDeckClick(sender); };

    Label1 = new TLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(138, 160, 86, 32);
    Label1->SetCaption(QStringLiteral("Click Here to Deal a Card"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->SetTransparent(true);
    Label1->SetFontColor(Qt::black);
    SetPressAction(Label1, QStringLiteral("Deal a card"), QKeySequence(dealKey));
    Label1->OnClick = [this](QObject *sender) { CardDeckClick(sender); };

    const auto slot = [this](const char *name, int left) {
        auto *card = new TImage(this);
        card->setObjectName(QLatin1String(name));
        card->setGeometry(left, 34, 71, 95);
        card->setAccessibleName(QStringLiteral("Face-down card"));
        card->hide();
        return card;
    };
    Card1 = slot("Card1", 60);
    Card2 = slot("Card2", 168);
    Card3 = slot("Card3", 276);

    CancelBtn = NewSilverButton(this, "CancelBtn", {260, 160, 89, 33}, QStringLiteral("&Cancel"),
                                QStringLiteral("GLYPH_CARDCANCEL"));
    CancelBtn->SetModalResult(mrCancel);
    CancelBtn->SetCancel(true);
    CancelBtn->OnClick = [this](QObject *sender) { CancelBtnClick(sender); };
    PrintBtn = NewSilverButton(this, "PrintBtn", {260, 200, 89, 33}, QStringLiteral("&Print"),
                               QStringLiteral("GLYPH_PRINT"));
    PrintBtn->hide();
    PrintBtn->OnClick = [this](QObject *sender) { PrintBtnClick(sender); };

    // Created last, so it lies above the deck and its caption.
    M = new TMemo(this);
    M->setObjectName(QStringLiteral("M"));
    M->setGeometry(0, 336, 407, 23);
    M->Add(QStringLiteral("M")); // the stored text; FormShow empties it
    M->Add(QString());
    M->setAccessibleName(QStringLiteral("Reading"));
    M->hide();

    // Its stored settings: every visible picture and text box, one inch in.
    PrintPage1 = new TPrintPage(this);
    PrintPage1->setObjectName(QStringLiteral("PrintPage1"));
    PrintPage1->PrintTags = 0;
    PrintPage1->DesignPixelsPerInch = 96;

    setTabOrder(CancelBtn, PrintBtn);
    setTabOrder(PrintBtn, M);
    SetClientSize(407, 400); // FormShow sets the height that shows
    CancelBtn->setFocus();
}

void TCardForm::FormCreate()
{
    MayClose = false;
    CardUsed.fill(false);
    Randomize();
    NextSlot = CardCount == 3 ? 1 : 2;
}

void TCardForm::FormShow()
{
    // The deck and the backs are decoded as the window first shows, not
    // when it is made; a later show keeps the cards dealt.
    if (!m_picturesShown) {
        m_picturesShown = true;
        CardDeck->SetPicture(Picture(QStringLiteral("CARDBACK_DECK")));
        for (TImage *card : {Card1, Card2, Card3})
            card->SetPicture(Picture(QStringLiteral("CARDBACK_SLOT")));
    }
    if (CardCount == 1) {
        SetCaption(QStringLiteral("One-Card  Fortune"));
        Card2->show();
    } else {
        SetCaption(QStringLiteral("Three-Card  Fortune"));
        Card1->show();
        Card2->show();
        Card3->show();
    }
    Card1->move(45, Card1->y());
    Card2->move(168, Card2->y());
    Card3->move(289, Card3->y());
    SetHeight(292);
    for (TImage *card : {Card1, Card2, Card3})
        card->move(card->x(), 40);
    M->Clear();
}

void TCardForm::CardDeckClick(QObject *)
{
    const int n = DrawUnused(CardUsed);
    // A face that does not resolve is a null picture: the slot shows nothing.
    const QImage face = Picture(QStringLiteral("CARD") + QString::number(n));
    if (CardCount == 1)
        NextSlot = 2;
    TImage *card = Slot(NextSlot);
    if (card)
        card->SetPicture(face);
    const int firstLine = M->LineCount();
    CardText(n);
    M->Add(QString());
    if (card) // its heading is its name
        DescribePiece(card, CardName(n), M, firstLine + 1);
    ++NextSlot;
    if (CardCount == 1)
        NextSlot = 4;
    if (NextSlot == 4)
        LayOutFinishedReading();
}

void TCardForm::FormKeyPress(QChar key)
{
    // The way of a click on the deck, so it deals no further once the deck
    // is gone: the reading complete, or a page being printed.
    if (key.toUpper().unicode() == dealKey)
        CardDeck->Click();
}

void TCardForm::CancelBtnClick(QObject *)
{
    MayClose = true;
    Close();
}

void TCardForm::FormCloseQuery(bool &canClose)
{
    // Every request but Cancel/Exit is dropped without a word.
    canClose = MayClose;
}

void TCardForm::FormClose(TCloseAction &action)
{
    action = caFree;
}

void TCardForm::PrintBtnClick(QObject *)
{
    PrintReadingPage({this, PrintPage1, PrintBtn, CancelBtn, CardDeck, Label1, M});
}

TImage *TCardForm::Slot(int slot) const
{
    TImage *const inOrder[] = {Card1, Card2, Card3};
    return slot >= 1 && slot <= 3 ? inOrder[slot - 1] : nullptr;
}

void TCardForm::LayOutFinishedReading()
{
    CardDeck->hide();
    Label1->hide();
    for (TImage *card : {Card1, Card2, Card3})
        card->move(card->x(), 14);
    SetHeight(440);
    // Not clamped: a window near the top of the screen ends partly above it.
    SetTop(Top() - 80);
    if (CardCount == 1)
        M->SetScrollBars(ssNone);
    // Inserting and deleting a first line brings the view and the caret back
    // to the start of the text.
    M->Insert(0, QString());
    M->Delete(0);
    M->setGeometry(M->x(), 124, M->width(), 235);
    M->show();
    CancelBtn->SetCaption(QStringLiteral("E&xit"));
    CancelBtn->SetTop(374);
    // Not the centring formula: the pair stands 15 pixels right of centre.
    CancelBtn->SetLeft((Width() - 2 * CancelBtn->Width() + 20) / 2);
    PrintBtn->SetTop(CancelBtn->Top());
    PrintBtn->SetLeft(CancelBtn->Left() + CancelBtn->Width() + 10);
    PrintBtn->show();
    Announce(this, QStringLiteral("Reading complete."));
}
