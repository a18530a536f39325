#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/NewBtn.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "ModalHelper.h"

namespace {
// A window whose close query answers as told.
class GateForm : public TForm {
public:
    bool allow = false;
    int queries = 0;

protected:
    void FormCloseQuery(bool &canClose) override
    {
        ++queries;
        canClose = allow;
    }
};
}

class tst_Platform : public QObject {
    Q_OBJECT

private slots:
    void init() { Application->SetTitle(QStringLiteral("Omenwick")); }
    void cleanup() { QTRY_VERIFY(QApplication::activeModalWidget() == nullptr); }

    void outerSizeIncludesTheDesignFrame_data();
    void outerSizeIncludesTheDesignFrame();
    void centringClampsAtZeroAndHappensOnce();
    void closeRequestsGoThroughTheQuery();
    void modalRunEndsOnlyWhenTheQueryAgrees();
    void glyphImagesAndTransparency();
    void mnemonicIsTheMarkedLetter_data();
    void mnemonicIsTheMarkedLetter();
    void errorBoxForm_data();
    void errorBoxForm();
    void memoLinesAndCaret();
};

void tst_Platform::outerSizeIncludesTheDesignFrame_data()
{
    QTest::addColumn<bool>("borderless");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QSize>("client");
    QTest::newRow("main window") << false << QSize(376, 386) << QSize(368, 359);
    QTest::newRow("card window dealing") << false << QSize(415, 292) << QSize(407, 265);
    QTest::newRow("borderless splash") << true << QSize(324, 133) << QSize(324, 133);
}

void tst_Platform::outerSizeIncludesTheDesignFrame()
{
    QFETCH(bool, borderless);
    QFETCH(QSize, outer);
    QFETCH(QSize, client);
    TForm form;
    if (borderless)
        form.SetBorderStyle(bsNone);
    form.SetBounds(100, 50, outer.width(), outer.height());
    QCOMPARE(form.size(), client);
    QCOMPARE(QSize(form.Width(), form.Height()), outer);
    QCOMPARE(form.Left(), 100);
    QCOMPARE(form.Top(), 50);
}

void tst_Platform::centringClampsAtZeroAndHappensOnce()
{
    TForm big;
    big.SetBounds(0, 0, 1200, 900); // larger than the 1024 x 768 test screen
    big.Show();
    QCOMPARE(big.Left(), 0);
    QCOMPARE(big.Top(), 0);
    big.hide();

    TForm form;
    form.SetBounds(0, 0, 400, 300);
    form.Show();
    QCOMPARE(form.Left(), (1024 - 400) / 2);
    QCOMPARE(form.Top(), (768 - 300) / 2);
    form.SetTop(-20);
    form.hide();
    form.Show();
    QCOMPARE(form.Top(), -20);
}

void tst_Platform::closeRequestsGoThroughTheQuery()
{
    GateForm form;
    form.SetBounds(0, 0, 200, 100);
    form.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.close()); // what the window manager's close and Alt+F4 arrive as
    QVERIFY(form.isVisible());
    QCloseEvent spontaneous;
    QApplication::sendEvent(&form, &spontaneous);
    QVERIFY(form.isVisible());
    QCOMPARE(form.queries, 2);
    form.allow = true;
    form.Close();
    QVERIFY(!form.isVisible());
}

void tst_Platform::modalRunEndsOnlyWhenTheQueryAgrees()
{
    GateForm form;
    form.SetBounds(0, 0, 200, 100);
    auto *cancel = new TColorBtn(&form);
    cancel->SetCaption(QStringLiteral("&Cancel"));
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    QSignalSpy clicks(cancel, &QAbstractButton::clicked);
    const auto watch = whenModal([&](QWidget *modal) {
        QCOMPARE(modal, &form);
        QTest::keyClick(modal, Qt::Key_Escape); // presses Cancel, refused
        QVERIFY(form.isVisible());
        form.close();
        QVERIFY(form.isVisible());
        form.allow = true;
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QCOMPARE(form.ShowModal(), int(mrCancel));
    QCOMPARE(clicks.count(), 2);
    QVERIFY(!form.isVisible());
}

void tst_Platform::glyphImagesAndTransparency()
{
    // Two images of 2 x 2 side by side; olive in the bottom-left is transparent.
    QImage glyph(4, 2, QImage::Format_RGB32);
    const QRgb olive = qRgb(128, 128, 0);
    glyph.fill(olive);
    glyph.setPixel(1, 0, qRgb(255, 0, 0)); // normal image
    glyph.setPixel(3, 0, qRgb(128, 128, 128)); // disabled image
    TColorBtn button(nullptr);
    button.SetGlyph(glyph);
    button.SetNumGlyphs(2);
    QImage shown = button.CurrentGlyph().toImage();
    QCOMPARE(shown.size(), QSize(2, 2));
    QCOMPARE(shown.pixel(1, 0), qRgb(255, 0, 0));
    QCOMPARE(qAlpha(shown.pixel(0, 1)), 0);
    button.setEnabled(false);
    shown = button.CurrentGlyph().toImage();
    QCOMPARE(shown.pixel(1, 0), qRgb(128, 128, 128));
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);
}

void tst_Platform::mnemonicIsTheMarkedLetter_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QChar>("mnemonic");
    QTest::newRow("first") << "&Three-Card Fortune" << QChar('T');
    QTest::newRow("inner, lower case") << "E&xit" << QChar('X');
    QTest::newRow("escaped ampersand") << "Rock && &Roll" << QChar('R');
    QTest::newRow("only escaped") << "A && B" << QChar();
    QTest::newRow("none") << "Plain" << QChar();
}

void tst_Platform::mnemonicIsTheMarkedLetter()
{
    QFETCH(QString, caption);
    QFETCH(QChar, mnemonic);
    TColorBtn button(nullptr);
    button.SetCaption(caption);
    QCOMPARE(button.Mnemonic(), mnemonic);
    QVERIFY(button.shortcut().isEmpty()); // never Qt's own, which turns shared letters ambiguous
}

void tst_Platform::errorBoxForm_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("full stop added") << "Printer selected is not valid" << "Printer selected is not valid.";
    QTest::newRow("not doubled") << "Out of paper." << "Out of paper.";
}

void tst_Platform::errorBoxForm()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    const auto watch = whenModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        QTest::keyClick(box, Qt::Key_Return);
    });
    Guarded([&] { throw Exception(message); });
    QCOMPARE(title, QStringLiteral("Omenwick"));
    QCOMPARE(text, shown);
    QCOMPARE(icon, QMessageBox::Critical);
}

void tst_Platform::memoLinesAndCaret()
{
    TMemo memo(nullptr);
    memo.Add(QStringLiteral("ONE"));
    memo.Add(QString());
    memo.Add(QStringLiteral("two"));
    QCOMPARE(memo.Lines(), QStringList({"ONE", "", "two"}));
    QCOMPARE(memo.toPlainText(), QStringLiteral("ONE\n\ntwo"));
    QCOMPARE(memo.CaretPosition(), memo.toPlainText().size());
    // The way back to the first line: insert and delete an empty line 0.
    memo.Insert(0, QString());
    memo.Delete(0);
    QCOMPARE(memo.Lines(), QStringList({"ONE", "", "two"}));
    QCOMPARE(memo.toPlainText(), QStringLiteral("ONE\n\ntwo"));
    QCOMPARE(memo.CaretPosition(), 0);
    memo.Delete(2);
    QCOMPARE(memo.toPlainText(), QStringLiteral("ONE\n"));
    memo.Clear();
    QCOMPARE(memo.LineCount(), 0);
    memo.Add(QString());
    QCOMPARE(memo.LineCount(), 1);
}

QTEST_MAIN(tst_Platform)
#include "tst_platform.moc"
