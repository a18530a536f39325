#include "platform/Application.h"
#include "platform/Pictures.h"
#include "readings/dominoes/Domunit.h"
#include "shell/Globals.h"

#include "../ReadingFixture.h"

#include <QTest>

// A tile face that cannot be found leaves its slot empty, with no message,
// and the meaning is still written.
class tst_DomNoPictures : public QObject {
    Q_OBJECT

private slots:
    void missingFaceLeavesTheSlotEmpty();
};

void tst_DomNoPictures::missingFaceLeavesTheSlotEmpty()
{
    // Before anything has looked a picture up.
    Q_CLEANUP_RESOURCE(pictures);
    QVERIFY(Picture(QStringLiteral("BITMAP_1")).isNull());
    InitApplication();
    QStringList errors;
    Application->SetErrorBoxHook([&errors](const QString &, const QString &text) { errors << text; });
    QVERIFY(runReading(dominoes, [&](Tdominoes *form) {
        int lines = 0;
        for (TImage *tile : {form->Image1, form->Image2, form->Image3}) {
            const auto before = form->TileUsed;
            clickAt(form, form->Label1);
            QVERIFY(newlyUsed(before, form->TileUsed) != 0);
            QVERIFY(tile->Picture().isNull());
            QVERIFY(form->M->LineCount() >= lines + 2); // the meaning and the empty line
            lines = form->M->LineCount();
            // Nothing drawn there: the window's silver shows through.
            QCOMPARE(QColor(form->grab().toImage().pixel(tile->geometry().center())), QColor(192, 192, 192));
        }
        QCOMPARE(form->NextSlot, 4);
        QVERIFY(form->M->isVisible());
        QVERIFY(!form->M->Lines().first().isEmpty());
    }));
    QCOMPARE(errors, QStringList());
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    Application->SetErrorBoxHook({});
}

QTEST_MAIN(tst_DomNoPictures)
#include "tst_domnopictures.moc"
