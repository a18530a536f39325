#include "platform/Application.h"
#include "platform/Pictures.h"

#include "Reading.h"

#include <QTest>

// A card face that cannot be found leaves its slot empty, with no message,
// and the meaning is still written.
class tst_CardNoPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void missingFaceLeavesTheSlotEmpty_data();
    void missingFaceLeavesTheSlotEmpty();

private:
    QStringList errors;
};

void tst_CardNoPictures::initTestCase()
{
    // Before anything has looked a picture up: only this test's card back is left.
    Q_CLEANUP_RESOURCE(pictures);
    QVERIFY(Picture(QStringLiteral("CARD1")).isNull());
    QVERIFY(!Picture(QStringLiteral("CARDBACK_SLOT")).isNull());
    InitApplication();
    Application->SetTitle(QStringLiteral("Omenwick"));
    Application->SetErrorBoxHook([this](const QString &, const QString &text) { errors << text; });
}

void tst_CardNoPictures::cleanup()
{
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    for (const QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!w->isVisible());
}

void tst_CardNoPictures::missingFaceLeavesTheSlotEmpty_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one card") << 1;
    QTest::newRow("three cards") << 3;
}

void tst_CardNoPictures::missingFaceLeavesTheSlotEmpty()
{
    QFETCH(int, count);
    errors.clear();
    QVERIFY(runReading(count, [&](TCardForm *form) {
        QStringList expectedText;
        const QList<TImage *> order = count == 1 ? QList<TImage *>{form->Card2}
                                                 : QList<TImage *>{form->Card1, form->Card2, form->Card3};
        for (TImage *card : order) {
            QVERIFY(!card->Picture().isNull()); // the card back until dealt
            const int n = deal(form, form->CardDeck);
            QVERIFY(n >= 1 && n <= 52);
            expectedText << entryLines(n) << QString();
            QVERIFY(card->Picture().isNull());
            // Nothing drawn there: the window's silver shows through.
            const QImage shot = form->grab().toImage();
            QCOMPARE(QColor(shot.pixel(card->geometry().center())), QColor(192, 192, 192));
        }
        QCOMPARE(form->NextSlot, 4);
        QCOMPARE(form->M->Lines(), expectedText);
        QVERIFY(form->M->isVisible());
    }));
    QCOMPARE(errors, QStringList());
}

QTEST_MAIN(tst_CardNoPictures)
#include "tst_cardnopictures.moc"
