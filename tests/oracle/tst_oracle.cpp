/*
 * Checks the table of dice sentences, one for each sum from 3 to 18, without opening a window. Two
 * tests walk the whole table for form and repeats; a third pins two sums to their exact wording,
 * so a table shifted by one entry, which the others would pass, fails there.
 */
#include "readings/dice/Oracle.h"

#include <QSet>
#include <QtTest>

class TestOracle : public QObject {
    Q_OBJECT
private slots:
    void sentenceIsOneCleanLine_data();
    void sentenceIsOneCleanLine();
    void sentencesDistinct();
    void quotedSentences_data();
    void quotedSentences();
};

void TestOracle::sentenceIsOneCleanLine_data()
{
    QTest::addColumn<int>("sum");

    for (int sum = 3; sum <= 18; ++sum)
        QTest::addRow("%d", sum) << sum;
}

void TestOracle::sentenceIsOneCleanLine()
{
    QFETCH(int, sum);

    // The lowest sum, 3, is entry 0, so 18 reads entry 15.
    const char *sentence = OracleSentences[sum - 3];
    QVERIFY2(sentence, "sentence missing");
    // Latin-1 turns each byte into one character, so the length counts bytes and a stray byte
    // above 0x7e reaches the range check below unchanged.
    const QString text = QString::fromLatin1(sentence);
    // The sentence panel holds at most 110 characters, shown whole.
    QVERIFY2(!text.isEmpty() && text.size() <= 110,
             qPrintable(QStringLiteral("length %1").arg(text.size())));
    QVERIFY2(text == text.trimmed(), "leading or trailing blank");
    // Plain printable ASCII, no line breaks: the window puts its own in front.
    for (const QChar c : text)
        QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f,
                 qPrintable(QStringLiteral("character 0x%1").arg(c.unicode(), 0, 16)));
}

void TestOracle::sentencesDistinct()
{
    // A copied line would make two sums read alike.
    QSet<QString> seen;
    for (int sum = 3; sum <= 18; ++sum) {
        const char *sentence = OracleSentences[sum - 3];
        QVERIFY(sentence);
        const QString text = QString::fromLatin1(sentence);
        // Only exact repeats count: a difference in case or one blank passes.
        QVERIFY2(!seen.contains(text), qPrintable(QStringLiteral("sum %1 repeats").arg(sum)));
        seen.insert(text);
    }
}

void TestOracle::quotedSentences_data()
{
    QTest::addColumn<int>("sum");
    QTest::addColumn<QString>("sentence");

    // Read from entry 13.
    QTest::newRow("16") << 16 << QStringLiteral("Expect a pleasant outing.");
    QTest::newRow("18") << 18 << QStringLiteral("Harmony, happiness, success -- your wish comes true!");
}

void TestOracle::quotedSentences()
{
    QFETCH(int, sum);
    QFETCH(QString, sentence);

    QCOMPARE(QString::fromLatin1(OracleSentences[sum - 3]), sentence);
}

QTEST_APPLESS_MAIN(TestOracle)
#include "tst_oracle.moc"
