/*
 * Checks what CardText adds to form->M for card numbers inside and outside 1 to 52. One form
 * serves every row: initTestCase creates it and publishes it in the global CardForm, since
 * CardText is given nothing but the number. Each row puts one line in first, calls CardText and
 * compares the whole contents, once as a list and once as plain text.
 */
#include "platform/Application.h"
#include "readings/cards/CardMeanings.h"
#include "readings/cards/CardText.h"
#include "readings/cards/Threecrd.h"
#include "shell/Globals.h"

#include <QTest>

// CardText appends one card's entry to the reading text of the open window.
class tst_CardText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void appendsTheEntryOfCardN_data();
    void appendsTheEntryOfCardN();

private:
    // Owns the window; CardForm only borrows the pointer between initTestCase and cleanupTestCase.
    std::unique_ptr<TCardForm> form;
};

void tst_CardText::initTestCase()
{
    form = CreateForm<TCardForm>();
    CardForm = form.get();
}

void tst_CardText::init()
{
    // Runs before every data row, not just once per test function, so no row sees the lines of the
    // one before.
    form->M->Clear();
}

void tst_CardText::cleanupTestCase()
{
    // Cleared first, so that the global never points at a destroyed form.
    CardForm = nullptr;
    form.reset();
}

void tst_CardText::appendsTheEntryOfCardN_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QStringList>("added");
    const QString queenOfClubs = QStringLiteral(
        "Go ahead and let yourself feel cheerful. Most of your worries are unfounded. An optimistic attitude "
        "will help you sort the real problems from the imaginary ones.");
    const QString threeOfClubs1 = QStringLiteral(
        "A series of choices leads to long term fulfillment of your goals. Impatience will not serve you. You must "
        "nourish yourself both physically and spiritually to attain your heart's desire.");
    const QString threeOfClubs2 = QStringLiteral(
        "This growth does not happen overnight. Gradual improvement can be expected.");

    // An empty list means that only the EARLIER line may be there afterwards.
    QTest::newRow("0 adds nothing") << 0 << QStringList();
    QTest::newRow("53 adds nothing") << 53 << QStringList();
    QTest::newRow("-1 adds nothing") << -1 << QStringList();
    QTest::newRow("-52 adds nothing") << -52 << QStringList();
    QTest::newRow("12, one paragraph: three lines")
        << 12 << QStringList{QStringLiteral("QUEEN OF CLUBS"), QString(), queenOfClubs};
    QTest::newRow("3, two paragraphs: five lines")
        << 3 << QStringList{QStringLiteral("THREE OF CLUBS"), QString(), threeOfClubs1, QString(), threeOfClubs2};
    // n counts from 1 and the table from 0: para(52, 2) reads CardMeanings[51].second.
    const auto para = [](int n, int which) {
        return QString::fromLatin1(which == 1 ? CardMeanings[n - 1].first : CardMeanings[n - 1].second);
    };
    QTest::newRow("1, lowest number")
        << 1 << QStringList{QStringLiteral("ACE OF CLUBS"), QString(), para(1, 1), QString(), para(1, 2)};
    QTest::newRow("52, highest number: five lines")
        << 52 << QStringList{QStringLiteral("KING OF SPADES"), QString(), para(52, 1), QString(), para(52, 2)};
}

void tst_CardText::appendsTheEntryOfCardN()
{
    QFETCH(int, n);
    QFETCH(QStringList, added);
    // Appends: what is there already stays in front.
    form->M->Add(QStringLiteral("EARLIER"));
    CardText(n);
    // For 12 this makes four lines: EARLIER, the title, an empty line and the paragraph.
    const QStringList expected = QStringList{QStringLiteral("EARLIER")} + added;
    QCOMPARE(form->M->Lines(), expected);
    // The box shows the same lines; an empty line holds no blanks.
    QCOMPARE(form->M->toPlainText(), expected.join(QLatin1Char('\n')));
}

QTEST_MAIN(tst_CardText)
#include "tst_cardtext.moc"
