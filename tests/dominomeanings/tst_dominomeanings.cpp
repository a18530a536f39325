#include "readings/dominoes/DomMeanings.h"

#include <QSet>
#include <QStringList>
#include <QtTest>

namespace {

// The entry's paragraphs in reading order; a null second paragraph is left out.
QStringList paragraphsOf(const DominoMeaning &m)
{
    QStringList out;
    if (m.first)
        out << QString::fromLatin1(m.first);
    if (m.second)
        out << QString::fromLatin1(m.second);
    return out;
}

// Tile names by number, built from the numbering rule rather than read from the table:
// the higher half runs from six down to blank, the lower half from the higher one down.
QStringList tileNames()
{
    static const char *const words[] = {"BLANK", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX"};
    QStringList names;
    for (int high = 6; high >= 0; --high)
        for (int low = high; low >= 0; --low)
            names << QString::fromLatin1(words[high]) + QLatin1Char('-')
                         + QString::fromLatin1(words[low]);
    return names;
}

} // namespace

class TestDominoMeanings : public QObject {
    Q_OBJECT
private slots:
    void nameAndParagraphCount_data();
    void nameAndParagraphCount();
    void eachNameBeginsExactlyOneParagraph();
    void paragraphIsOneCleanLine_data();
    void paragraphIsOneCleanLine();
    void quotedEntries_data();
    void quotedEntries();
};

void TestDominoMeanings::nameAndParagraphCount_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("paragraphs");

    const QStringList names = tileNames();
    QCOMPARE(names.size(), 28);
    const QSet<int> oneParagraph = {3, 5, 6, 7, 8, 12, 15, 16, 17, 22, 23, 25};

    for (int n = 1; n <= 28; ++n)
        QTest::addRow("%d %s", n, qPrintable(names[n - 1]))
            << n << names[n - 1] << (oneParagraph.contains(n) ? 1 : 2);
}

void TestDominoMeanings::nameAndParagraphCount()
{
    QFETCH(int, number);
    QFETCH(QString, name);
    QFETCH(int, paragraphs);

    const DominoMeaning &m = DominoMeanings[number - 1];
    QVERIFY2(m.first, "first paragraph missing");
    const QString first = QString::fromLatin1(m.first);
    QVERIFY2(first.startsWith(name + QLatin1String(": ")), qPrintable(first.left(20)));
    QCOMPARE(paragraphsOf(m).size(), paragraphs);
}

void TestDominoMeanings::eachNameBeginsExactlyOneParagraph()
{
    // No name is the start of another, so counting plain prefixes over every paragraph
    // catches a duplicated entry and a second paragraph that opens with a name alike.
    for (const QString &name : tileNames()) {
        int count = 0;
        for (const DominoMeaning &m : DominoMeanings)
            for (const QString &p : paragraphsOf(m))
                count += p.startsWith(name) ? 1 : 0;
        QVERIFY2(count == 1, qPrintable(QStringLiteral("%1 begins %2 paragraphs").arg(name).arg(count)));
    }
}

void TestDominoMeanings::paragraphIsOneCleanLine_data()
{
    QTest::addColumn<QString>("text");

    for (int n = 1; n <= 28; ++n) {
        const QStringList ps = paragraphsOf(DominoMeanings[n - 1]);
        for (int p = 0; p < ps.size(); ++p)
            QTest::addRow("%d/%d", n, p + 1) << ps[p];
    }
}

void TestDominoMeanings::paragraphIsOneCleanLine()
{
    QFETCH(QString, text);

    // The reading text stores each paragraph as one line of at most 255 characters.
    QVERIFY2(!text.isEmpty() && text.size() <= 255,
             qPrintable(QStringLiteral("length %1").arg(text.size())));
    QVERIFY2(text == text.trimmed(), "leading or trailing blank");
    QVERIFY2(!text.contains(QLatin1String("  ")), "doubled blank");
    // Plain printable ASCII: no tabs or line breaks, the same on every code page and printer.
    for (const QChar c : text)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f,
                 qPrintable(QStringLiteral("character 0x%1").arg(c.unicode(), 0, 16)));
}

void TestDominoMeanings::quotedEntries_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("paragraphs");

    QTest::newRow("7 SIX-BLANK")
        << 7
        << QStringList{QStringLiteral("SIX-BLANK: This tile warns against dishonest and spiteful "
                                      "people. Someone may cause you harm because of gossip.")};
    QTest::newRow("11 FIVE-TWO")
        << 11
        << QStringList{
               QStringLiteral("FIVE-TWO: This tile often predicts a birth in the family."),
               QStringLiteral("Another interpretation is that a friend will help you take a "
                              "closer look at your life. A period of introspection and "
                              "self-assessment can help you make some necessary changes.")};
}

void TestDominoMeanings::quotedEntries()
{
    QFETCH(int, number);
    QFETCH(QStringList, paragraphs);

    QCOMPARE(paragraphsOf(DominoMeanings[number - 1]), paragraphs);
}

QTEST_APPLESS_MAIN(TestDominoMeanings)
#include "tst_dominomeanings.moc"
