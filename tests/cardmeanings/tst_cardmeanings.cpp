/*
 * Checks the CardMeanings table against expectations kept here: the 52 headings with their
 * paragraph counts, the form of the paragraph texts, and two entries word for word. Card numbers
 * run from 1 to 52 and the table from 0, so card n is read at n - 1. The paragraph tests go
 * through paragraphsOf, which turns an entry's pointers into a list. Only strings and the table
 * are involved, so the tests run without an application object.
 */
#include "readings/cards/CardMeanings.h"

#include <QSet>
#include <QStringList>
#include <QtTest>

namespace {

// The entry's paragraphs in reading order; a null second paragraph is left out.
QStringList paragraphsOf(const CardMeaning &m)
{
    // A null first paragraph is left out too, so an entry holding only a second one would also
    // count as one. headingAndParagraphCount therefore tests first separately.
    QStringList out;
    if (m.first)
        out << QString::fromLatin1(m.first);
    if (m.second)
        out << QString::fromLatin1(m.second);
    return out;
}

} // namespace

class TestCardMeanings : public QObject {
    Q_OBJECT
private slots:
    void headingAndParagraphCount_data();
    void headingAndParagraphCount();
    void headingsUniqueAndUpperCase();
    void paragraphIsOneCleanLine_data();
    void paragraphIsOneCleanLine();
    void quotedEntries_data();
    void quotedEntries();
};

void TestCardMeanings::headingAndParagraphCount_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("paragraphs");

    // Written out independently of the table so that a shifted or swapped entry shows up.
    static const char *const ranks[] = {"ACE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN",
                                        "EIGHT", "NINE", "TEN", "JACK", "QUEEN", "KING"};
    static const char *const suits[] = {"CLUBS", "DIAMONDS", "HEARTS", "SPADES"};
    // Card numbers whose entry has a second paragraph; a number not listed is expected to have
    // exactly one.
    const QSet<int> twoParagraphs = {1,  2,  3,  4,  8,  11, 17, 18, 23, 25, 27, 28, 29, 31,
                                     33, 34, 35, 40, 41, 42, 43, 45, 47, 49, 50, 51, 52};
    // A set drops repeats, so a number typed twice above would leave fewer than 27.
    QCOMPARE(twoParagraphs.size(), 27);

    for (int n = 1; n <= 52; ++n) {
        // The deck runs ace to king within a suit, suit after suit. Card 12 has 11 % 13 = 11 and
        // 11 / 13 = 0, QUEEN OF CLUBS; card 40 has 39 % 13 = 0 and 39 / 13 = 3, ACE OF SPADES.
        const QString heading = QString::fromLatin1(ranks[(n - 1) % 13]) + QLatin1String(" OF ")
                                + QString::fromLatin1(suits[(n - 1) / 13]);
        QTest::addRow("%d %s", n, qPrintable(heading))
            << n << heading << (twoParagraphs.contains(n) ? 2 : 1);
    }
}

void TestCardMeanings::headingAndParagraphCount()
{
    QFETCH(int, number);
    QFETCH(QString, heading);
    QFETCH(int, paragraphs);

    const CardMeaning &m = CardMeanings[number - 1];
    QCOMPARE(QString::fromLatin1(m.heading), heading);
    QVERIFY2(m.first, "first paragraph missing");
    QCOMPARE(paragraphsOf(m).size(), paragraphs);
}

void TestCardMeanings::headingsUniqueAndUpperCase()
{
    QSet<QString> seen;
    // Walks the table itself instead of counting to 52, so a surplus row is seen as well.
    for (const CardMeaning &m : CardMeanings) {
        QVERIFY(m.heading);
        const QString h = QString::fromLatin1(m.heading);
        QVERIFY2(!h.isEmpty(), "empty heading");
        QVERIFY2(h == h.toUpper(), qPrintable(h));
        QVERIFY2(!seen.contains(h), qPrintable(QStringLiteral("duplicate: ") + h));
        seen.insert(h);
    }
    // Repeats have failed by now, so 52 different headings also mean 52 rows.
    QCOMPARE(seen.size(), 52);
}

void TestCardMeanings::paragraphIsOneCleanLine_data()
{
    QTest::addColumn<QString>("text");

    // One row per paragraph, tagged card/paragraph: "3/2" is the second paragraph of card 3.
    for (int n = 1; n <= 52; ++n) {
        const QStringList ps = paragraphsOf(CardMeanings[n - 1]);
        for (int p = 0; p < ps.size(); ++p)
            QTest::addRow("%d/%d", n, p + 1) << ps[p];
    }
}

void TestCardMeanings::paragraphIsOneCleanLine()
{
    QFETCH(QString, text);

    // The reading box stores each paragraph as one line of at most 255 characters.
    QVERIFY2(text.size() >= 29 && text.size() <= 255,
             qPrintable(QStringLiteral("length %1").arg(text.size())));
    // The character range below would refuse these three as well; tested on their own, the failure
    // names the character.
    QVERIFY(!text.contains(QLatin1Char('\t')));
    QVERIFY(!text.contains(QLatin1Char('\r')));
    QVERIFY(!text.contains(QLatin1Char('\n')));
    QVERIFY2(text == text.trimmed(), "leading or trailing blank");
    QVERIFY2(!text.contains(QLatin1String("  ")), "doubled blank");
    // Plain ASCII keeps the text the same on every code page and printer.
    for (const QChar c : text)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f,
                 qPrintable(QStringLiteral("character 0x%1").arg(c.unicode(), 0, 16)));
}

// One entry with two paragraphs and one with a single paragraph, quoted in full.
void TestCardMeanings::quotedEntries_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("paragraphs");

    QTest::newRow("3 THREE OF CLUBS")
        << 3
        << QStringList{
               QStringLiteral("A series of choices leads to long term fulfillment of your goals. "
                              "Impatience will not serve you. You must nourish yourself both "
                              "physically and spiritually to attain your heart's desire."),
               QStringLiteral("This growth does not happen overnight. Gradual improvement can be "
                              "expected.")};
    QTest::newRow("12 QUEEN OF CLUBS")
        << 12
        << QStringList{QStringLiteral("Go ahead and let yourself feel cheerful. Most of your "
                                      "worries are unfounded. An optimistic attitude will help "
                                      "you sort the real problems from the imaginary ones.")};
}

void TestCardMeanings::quotedEntries()
{
    QFETCH(int, number);
    QFETCH(QStringList, paragraphs);

    // Comparing whole lists checks number, order and wording of the paragraphs together.
    QCOMPARE(paragraphsOf(CardMeanings[number - 1]), paragraphs);
}

QTEST_APPLESS_MAIN(TestCardMeanings)
#include "tst_cardmeanings.moc"
