#include "readings/dominoes/Domunit.h"

#include "platform/Accessible.h"
#include "platform/Pictures.h"
#include "platform/Random.h"
#include "printing/PrintReading.h"
#include "readings/dominoes/DomMeanings.h"

namespace {
const QColor silver(192, 192, 192);
// Draws as a click on the deck does; no control marks the letter.
constexpr Qt::Key drawKey = Qt::Key_D;
}

QString TileName(int n)
{
    static const char *const words[] = {"blank", "one", "two", "three", "four", "five", "six"};
    // The higher half runs from six down; for each, the lower from it down.
    for (int high = 6, k = 1; high >= 0; --high)
        for (int low = high; low >= 0; --low, ++k)
            if (k == n)
                return QLatin1String(words[high]) + QLatin1Char('-') + QLatin1String(words[low]);
    return {};
}

Tdominoes::Tdominoes(QWidget *owner)
    : TForm(owner)
{
    setObjectName(QStringLiteral("dominoes"));
    SetCaption(QStringLiteral("Dominoes"));
    SetColor(silver);
    setFont(SystemFont());
    SetHelpContext(3);
    SetBorderIcons(biMinimize | biMaximize);

    Deck = new TImage(this);
    Deck->setObjectName(QStringLiteral("Deck"));
    Deck->setGeometry(60, 126, 75, 73);
    Deck->SetCenter(true);
    Deck->setCursor(Qt::ArrowCursor);
    Deck->setAccessibleName(QStringLiteral("Deck"));
    SetPressAction(Deck, QStringLiteral("Draw a tile"), QKeySequence(drawKey));
    Deck->OnClick = [this](QObject *sender) { Label1Click(sender); };

    const auto slot = [this](const char *name, int left) {
        auto *tile = new TImage(this);
        tile->setObjectName(QLatin1String(name));
        tile->setGeometry(left, 26, 75, 73);
        tile->SetCenter(true);
        return tile;
    };
    Image1 = slot("Image1", 72);
    Image2 = slot("Image2", 176);
    Image3 = slot("Image3", 280);

    Label1 = new TLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(144, 142, 84, 32);
    Label1->SetCaption(QStringLiteral("Click here to draw a tile"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->SetTransparent(true);
    Label1->SetFontColor(Qt::black);
    SetPressAction(Label1, QStringLiteral("Draw a tile"), QKeySequence(drawKey));
    Label1->OnClick = [this](QObject *sender) { Label1Click(sender); };

    CancelBtn = NewSilverButton(this, "CancelBtn", {166, 342, 89, 33}, QStringLiteral("&Cancel"));
    CancelBtn->SetKind(bkCancel);
    CancelBtn->OnClick = [this](QObject *sender) { CancelBtnClick(sender); };
    PrintBtn = NewSilverButton(this, "PrintBtn", {270, 188, 89, 33}, QStringLiteral("&Print"),
                               QStringLiteral("GLYPH_PRINT"));
    PrintBtn->hide();
    PrintBtn->OnClick = [this](QObject *sender) { PrintBtnClick(sender); };

    // Created last, so it lies above the deck and its caption.
    M = new TMemo(this);
    M->setObjectName(QStringLiteral("M"));
    M->setGeometry(0, 126, 427, 205);
    M->Add(QStringLiteral("M")); // the stored text; FormShow empties it
    M->setAccessibleName(QStringLiteral("Reading"));
    M->hide();

    // Its stored settings: every visible picture and text box, one inch in.
    PrintPage1 = new TPrintPage(this);
    PrintPage1->setObjectName(QStringLiteral("PrintPage1"));
    PrintPage1->PrintTags = 0;
    PrintPage1->DesignPixelsPerInch = 96;

    setTabOrder(CancelBtn, PrintBtn);
    setTabOrder(PrintBtn, M);
    SetClientSize(427, 380); // FormShow sets the height that shows
    CancelBtn->setFocus();
}

void Tdominoes::FormCreate()
{
    Randomize();
    NextSlot = 1;
    TileUsed.fill(false);
    MayClose = false;
}

void Tdominoes::FormShow()
{
    // Decoded as the window first shows, not when it is made.
    if (Deck->Picture().isNull())
        Deck->SetPicture(Picture(QStringLiteral("DOMINO_DECK")));
    SetHeight(255);
    M->Clear();
    M->move(M->x(), 126);
    CancelBtn->SetTop(154);
    CancelBtn->SetLeft(270);
}

void Tdominoes::Label1Click(QObject *)
{
    const int n = DrawUnused(TileUsed);
    // A face that does not resolve is a null picture: the slot shows nothing.
    const QImage face = Picture(QStringLiteral("BITMAP_") + QString::number(n));
    TImage *tile = Slot(NextSlot);
    if (tile)
        tile->SetPicture(face);
    const int firstLine = M->LineCount();
    DomText(n);
    M->Add(QString());
    if (tile)
        DescribePiece(tile, TileName(n), M, firstLine);
    ++NextSlot;
    if (NextSlot == 4)
        LayOutFinishedReading();
}

void Tdominoes::FormKeyPress(QChar key)
{
    // The way of a click on the deck, so it draws no further once the
    // reading text covers the deck or a page is being printed.
    if (key.toUpper().unicode() == drawKey)
        Deck->Click();
}

void Tdominoes::CancelBtnClick(QObject *)
{
    MayClose = true;
    Close();
}

void Tdominoes::FormCloseQuery(bool &canClose)
{
    // Every request but Cancel/Exit is dropped without a word.
    canClose = MayClose;
}

void Tdominoes::FormClose(TCloseAction &action)
{
    action = caFree;
}

void Tdominoes::PrintBtnClick(QObject *)
{
    PrintReadingPage({this, PrintPage1, PrintBtn, CancelBtn, Deck, Label1, M});
}

void Tdominoes::DomText(int n)
{
    if (n < 1 || n > 28)
        return;
    const DominoMeaning &entry = DominoMeanings[std::size_t(n - 1)];
    M->Add(QString::fromLatin1(entry.first));
    if (entry.second) {
        M->Add(QString());
        M->Add(QString::fromLatin1(entry.second));
    }
}

TImage *Tdominoes::Slot(int slot) const
{
    TImage *const inOrder[] = {Image1, Image2, Image3};
    return slot >= 1 && slot <= 3 ? inOrder[slot - 1] : nullptr;
}

void Tdominoes::LayOutFinishedReading()
{
    // Inserting and deleting a first line brings the view and the caret back
    // to the start of the text.
    M->Insert(0, QString());
    M->Delete(0);
    SetHeight(407);
    // Not clamped: a window near the top of the screen ends partly above it.
    SetTop(Top() - 70);
    M->setGeometry(0, 126, 427, 205);
    M->show();
    CancelBtn->SetCaption(QStringLiteral("E&xit"));
    CancelBtn->SetTop(342);
    CancelBtn->SetLeft((Width() - 2 * CancelBtn->Width() - 10) / 2);
    PrintBtn->SetTop(CancelBtn->Top());
    PrintBtn->SetLeft(CancelBtn->Left() + CancelBtn->Width() + 10);
    PrintBtn->show();
    Announce(this, QStringLiteral("Reading complete."));
}
