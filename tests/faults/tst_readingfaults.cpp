// Faults a reading window meets: pictures whose stored bytes are damaged
// leave their slots empty with no message, and the reading goes on as it does
// with every picture there; no timer to be had when the dice are to roll.

#include "platform/Pictures.h"
#include "platform/Printer.h"
#include "readings/cards/CardMeanings.h"
#include "readings/dominoes/DomMeanings.h"

#include "Pieces.h"

#include <QRegularExpression>
#include <QtEndian>

namespace {
QByteArray damaged(QByteArray bytes, const QString &how)
{
    if (how == QLatin1String("cut short"))
        return bytes.left(bytes.size() / 2);
    if (how == QLatin1String("header only"))
        return bytes.left(54);
    if (how == QLatin1String("taller than its data")) {
        qToLittleEndian<quint32>(4000, bytes.data() + 22);
        return bytes;
    }
    return QByteArray(bytes.size(), '\x7f'); // not a bitmap at all
}

// Every piece drawn has its meaning in the text; the dice their sentence.
void verifyMeanings(TForm *form)
{
    const QStringList text = readingOf(form);
    if (auto *cards = qobject_cast<TCardForm *>(form)) {
        int drawn = 0;
        for (int n = 1; n <= 52; ++n) {
            if (!cards->CardUsed[n])
                continue;
            ++drawn;
            QVERIFY2(text.contains(QString::fromLatin1(CardMeanings[n - 1].heading)), qPrintable(QString::number(n)));
        }
        QCOMPARE(drawn, int(CardCount));
    } else if (auto *tiles = qobject_cast<Tdominoes *>(form)) {
        int drawn = 0;
        for (int n = 1; n <= 28; ++n) {
            if (!tiles->TileUsed[n])
                continue;
            ++drawn;
            QVERIFY2(text.contains(QString::fromLatin1(DominoMeanings[n - 1].first)), qPrintable(QString::number(n)));
        }
        QCOMPARE(drawn, 3);
    } else {
        auto *dice = static_cast<TDiceForm *>(form);
        int sum = 0;
        for (TImage *die : piecesOf(form))
            sum += die->accessibleName().section(QLatin1Char(' '), -1).toInt();
        QCOMPARE(dice->DiceTotal, sum);
        QCOMPARE(text, QStringList{QStringLiteral("\n\r") + OracleFor(sum)});
    }
}
}

class tst_ReadingFaults : public QObject {
    Q_OBJECT

    ReadingTestBench bench;

private slots:
    void initTestCase() { bench.setUp(); }
    void init() { bench.reset(); }
    void cleanup()
    {
        SetPictureBytesHook({});
        TTimer::SetTimersExhausted(false);
        SetPageDevice(nullptr);
        bench.verifyClean(CardForm);
        QVERIFY(!dominoes && !DiceForm);
    }
    void cleanupTestCase() { bench.tearDown(); }

    void damagedFacesLeaveTheirSlotsEmpty_data();
    void damagedFacesLeaveTheirSlotsEmpty();
    void withoutATimerTheDiceWait();
};

void tst_ReadingFaults::damagedFacesLeaveTheirSlotsEmpty_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("faces"); // the pictures damaged
    QTest::addColumn<QString>("damage");
    const std::pair<const char *, const char *> kinds[] = {
        {"one card", "CARD"}, {"three cards", "CARD"}, {"dominoes", "BITMAP_"}, {"dice", "DICE"}};
    for (const auto &[kind, faces] : kinds)
        for (const char *damage : {"cut short", "header only", "taller than its data", "not a bitmap"})
            QTest::addRow("%s, %s", kind, damage) << kind << faces << damage;
}

void tst_ReadingFaults::damagedFacesLeaveTheirSlotsEmpty()
{
    QFETCH(QString, kind);
    QFETCH(QString, faces);
    QFETCH(QString, damage);
    const QRegularExpression face(QStringLiteral("^%1\\d+$").arg(faces));
    SetPictureBytesHook([=](const QString &name, const QByteArray &stored) {
        return face.match(name).hasMatch() ? damaged(stored, damage) : stored;
    });
    QImage page = blankPage(300, QSize(2400, 3150));
    SetPageDevice(&page);

    QVERIFY(runFinished(kind, [&](TForm *form) {
        QVERIFY(form->findChild<TColorBtn *>(QStringLiteral("PrintBtn"))->isVisible());
        for (TImage *slot : piecesOf(form)) {
            QVERIFY2(slot->Picture().isNull(), qPrintable(slot->objectName()));
            // Nothing drawn there: the window's silver shows through.
            QCOMPARE(QColor(form->grab().toImage().pixel(slot->geometry().center())), QColor(192, 192, 192));
        }
        verifyMeanings(form);
        if (QTest::currentTestFailed())
            return;

        // The page prints, and the reading is as it was.
        const QStringList text = readingOf(form);
        const int height = form->Height();
        pressPrint(form);
        QCOMPARE(bench.errors, QStringList());
        QCOMPARE(readingOf(form), text);
        QCOMPARE(form->Height(), height);
    }));
    // The window's own pictures are whole.
    QVERIFY(!Picture(QStringLiteral("CARDBACK_DECK")).isNull());
}

// The press says so and leaves the window ready; once a timer can be had the
// dice roll, and the reading is whole and prints.
void tst_ReadingFaults::withoutATimerTheDiceWait()
{
    QImage page = blankPage(300, QSize(2400, 3150));
    SetPageDevice(&page);
    QVERIFY(runReading(DiceForm, [&](TDiceForm *form) {
        TTimer::SetTimersExhausted(true);
        const ReadingSeen ready(form);
        clickAt(form, form->DiceClick);
        QCOMPARE(bench.errors, QStringList{QStringLiteral("Not enough timers available.")});
        bench.errors.clear();
        QVERIFY(ReadingSeen(form) == ready);

        TTimer::SetTimersExhausted(false);
        finish(form);
        verifyMeanings(form);
        if (QTest::currentTestFailed())
            return;
        const ReadingSeen finished(form);
        QVERIFY(!(finished == ready));
        pressPrint(form);
        QCOMPARE(bench.errors, QStringList());
        QVERIFY(ReadingSeen(form) == finished);
        QVERIFY(!inked(page, page.rect()).isEmpty());
    }));
}

QTEST_MAIN(tst_ReadingFaults)
#include "tst_readingfaults.moc"
