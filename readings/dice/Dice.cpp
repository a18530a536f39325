#include "readings/dice/Dice.h"

#include "platform/Accessible.h"
#include "platform/Pictures.h"
#include "platform/Random.h"
#include "printing/PrintReading.h"
#include "readings/dice/Oracle.h"

namespace {
const QColor silver(192, 192, 192);

TLabel *whiteLabel(QWidget *parent, const char *name, const QRect &bounds)
{
    auto *label = new TLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(bounds);
    label->SetColor(Qt::white);
    label->SetFontColor(Qt::black);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setCursor(NoDropCursor());
    label->hide();
    return label;
}
}

QString OracleFor(int sum)
{
    if (sum < 3 || sum > 18)
        return {};
    return QString::fromLatin1(OracleSentences[std::size_t(sum - 3)]);
}

TDiceForm::TDiceForm(QWidget *owner)
    : TForm(owner)
{
    setObjectName(QStringLiteral("DiceForm"));
    SetCaption(QStringLiteral("Dice"));
    SetColor(silver);
    setFont(SystemFont());
    SetHelpContext(4);
    SetBorderIcons(biMinimize | biMaximize);

    // The white panel; the sentence stands in it 8 pixels in from the left
    // and 10 from the right.
    Label1 = whiteLabel(this, "Label1", {46, 92, 277, 101});

    const auto die = [this](const char *name, int left) {
        auto *image = new TImage(this);
        image->setObjectName(QLatin1String(name));
        image->setGeometry(left, 27, 38, 38);
        return image;
    };
    Image1 = die("Image1", 96);
    Image2 = die("Image2", 165);
    Image3 = die("Image3", 234);

    Fortune = whiteLabel(this, "Fortune", {54, 92, 259, 101});
    // No accessible name of its own: a screen reader reads the sentence.
    Fortune->setWordWrap(true);

    DiceClick = NewSilverButton(this, "DiceClick", {62, 100, 149, 33}, QStringLiteral("&Roll the Dice"),
                                QStringLiteral("GLYPH_ROLL"), 1);
    DiceClick->OnClick = [this](QObject *sender) { DiceClickClick(sender); };
    CancelBtn = NewSilverButton(this, "CancelBtn", {220, 100, 89, 33}, QStringLiteral("&Cancel"),
                                QStringLiteral("GLYPH_CARDCANCEL"));
    CancelBtn->SetModalResult(mrCancel);
    CancelBtn->SetCancel(true);
    CancelBtn->OnClick = [this](QObject *sender) { CancelBtnClick(sender); };
    PrintBtn = NewSilverButton(this, "PrintBtn", {214, 202, 89, 33}, QStringLiteral("&Print"),
                               QStringLiteral("GLYPH_PRINT"));
    PrintBtn->hide();
    PrintBtn->OnClick = [this](QObject *sender) { PrintBtnClick(sender); };

    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetInterval(100);
    Timer1->OnTimer = [this](QObject *sender) { Timer1Timer(sender); };

    setTabOrder(DiceClick, CancelBtn);
    setTabOrder(CancelBtn, PrintBtn);
    SetClientSize(368, 246); // FormShow sets the height that shows
    DiceClick->setFocus();
}

void TDiceForm::FormCreate()
{
    DiceTotal = 0;
    MayClose = false;
}

void TDiceForm::FormShow()
{
    Randomize();
    SetHeight(204);
    ThrowThree();
}

QImage TDiceForm::Roll()
{
    const int n = Random(6) + 1;
    // A face that does not resolve is a null picture; it still counts.
    const QImage face = Picture(QStringLiteral("DICE") + QString::number(n));
    DiceTotal += n;
    m_lastFace = n;
    return face;
}

void TDiceForm::DiceClickClick(QObject *)
{
    RollTicks = 1;
    // Without a timer the press ends here: the error shows and both buttons stay.
    Timer1->SetEnabled(true);
    // Cancel first: the focus would move on to it, and a screen reader would
    // offer a button that is gone.
    CancelBtn->hide();
    DiceClick->hide();
    Randomize();
    NameDice();
    Announce(this, QStringLiteral("Rolling the dice."));
}

void TDiceForm::Timer1Timer(QObject *)
{
    DiceTotal = 0;
    ThrowThree();
    ++RollTicks;
    if (RollTicks < 30)
        return;
    FinishReading();
}

void TDiceForm::CancelBtnClick(QObject *)
{
    Timer1->SetEnabled(false);
    MayClose = true;
    Close();
}

void TDiceForm::FormCloseQuery(bool &canClose)
{
    // Every request but Cancel/Exit is dropped without a word, also while
    // the dice roll.
    canClose = MayClose;
}

void TDiceForm::FormClose(TCloseAction &action)
{
    action = caFree;
}

void TDiceForm::PrintBtnClick(QObject *)
{
    PrintDiceReading(this, PrintScale, CancelBtn, PrintBtn);
}

void TDiceForm::ThrowThree()
{
    TImage *const dice[] = {Image1, Image2, Image3};
    for (std::size_t i = 0; i < 3; ++i) {
        dice[i]->SetPicture(Roll());
        m_faces[i] = m_lastFace;
    }
    NameDice();
}

void TDiceForm::NameDice()
{
    // A screen reader hears a face once the dice rest, not 29 while they roll.
    const bool rolling = Timer1->Enabled();
    TImage *const dice[] = {Image1, Image2, Image3};
    for (std::size_t i = 0; i < 3; ++i) {
        const QString name = rolling ? QStringLiteral("die, rolling") : QStringLiteral("die showing %1").arg(m_faces[i]);
        if (dice[i]->accessibleName() != name)
            dice[i]->setAccessibleName(name);
    }
}

void TDiceForm::FinishReading()
{
    Timer1->SetEnabled(false);
    CancelBtn->SetCaption(QStringLiteral("E&xit"));
    CancelBtn->SetTop(PrintBtn->Top());
    CancelBtn->SetLeft((Width() - 2 * CancelBtn->Width() - 10) / 2);
    CancelBtn->show();
    PrintBtn->SetLeft(CancelBtn->Left() + CancelBtn->Width() + 10);
    PrintBtn->show();
    Label1->show();
    Fortune->show();
    SetHeight(273);
    DiceClick->hide();
    const QString sentence = OracleFor(DiceTotal);
    Fortune->SetCaption(QStringLiteral("\n\r") + sentence);
    NameDice();
    // The Roll button had the focus; the keys go on to Exit.
    if (!focusWidget() || !focusWidget()->isVisible())
        CancelBtn->setFocus();
    AnnounceThrow(this, m_faces, sentence);
    Announce(this, QStringLiteral("Reading complete."));
}
