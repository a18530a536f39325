#pragma once

// What every reading window's tests share: opening a reading the way the
// main window does, and clicking where a user clicks.

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Random.h"
#include "platform/WinHelp.h"
#include "shell/Cardunit.h"
#include "shell/OpenReading.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <array>
#include <functional>
#include <memory>
#include <type_traits>

// A click where the user clicks: through the window, so that whatever lies on
// top at that point takes it, and modality applies.
inline void clickAt(TForm *form, QWidget *control)
{
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, control->mapTo(form, control->rect().center()));
}

// The piece that the last draw added: the flag that was not set before.
template <std::size_t Size>
int newlyUsed(const std::array<bool, Size> &before, const std::array<bool, Size> &after)
{
    for (std::size_t n = 1; n < Size; ++n)
        if (after[n] && !before[n])
            return int(n);
    return 0;
}

// Runs `during` on every reading window of kind F that comes up modal, once
// it is active. If `during` leaves the window open (or fails half-way), the
// window's Cancel/Exit handler ends the run a little later, after the modal
// loop has had its turn, so that the test goes on. Keep the result while
// windows may come up.
template <class F>
[[nodiscard]] std::unique_ptr<QTimer> whenReadingUp(std::function<void(F *)> during)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(5);
    auto handled = std::make_shared<QPointer<F>>();
    QObject::connect(poll.get(), &QTimer::timeout, [during = std::move(during), handled] {
        auto *form = qobject_cast<F *>(QApplication::activeModalWidget());
        if (!form || form == *handled || !form->isVisible())
            return;
        *handled = form;
        if (!QTest::qWaitForWindowActive(form))
            qWarning("The reading window did not become active");
        during(form);
        if (*handled && !(*handled)->MayClose) {
            QTimer::singleShot(20, handled->data(), [form] {
                if (!form->MayClose)
                    form->CancelBtnClick(nullptr);
            });
        }
    });
    poll->start();
    return poll;
}

// Opens a reading through its window reference the way the main window does
// and runs `during` on it. Returns whether the window came up exactly once.
template <class F>
bool runReading(F *&reference, const std::function<void(std::type_identity_t<F> *)> &during)
{
    int runs = 0;
    const auto watch = whenReadingUp<F>([&](F *form) {
        ++runs;
        during(form);
    });
    Guarded([&reference] { OpenReading(reference); });
    return runs == 1;
}

// A window on screen for one test, hidden again however the test ends.
struct FormShown {
    explicit FormShown(TForm *form) : form(form)
    {
        form->Show();
        ok = QTest::qWaitForWindowActive(form);
    }
    ~FormShown() { form->hide(); }
    TForm *form;
    bool ok = false;
};

// What every reading window's tests watch: the error boxes and help requests
// of the run, caught instead of shown, and one main window to open readings
// from (its splash takes 1.5 s, so it serves every test).
struct ReadingTestBench {
    QStringList errors;
    QList<unsigned long> helpTopics; // context numbers asked for
    int helpRequests = 0;            // requests of any kind
    std::unique_ptr<TForm1> form1;

    void setUp()
    {
        InitApplication();
        Application->SetTitle(QStringLiteral("Omenwick"));
        Application->SetErrorBoxHook([this](const QString &, const QString &text) { errors << text; });
        SetWinHelpHook([this](QWidget *, const QString &, unsigned command, unsigned long data) {
            ++helpRequests;
            if (command == HELP_CONTEXT)
                helpTopics << data;
            return true;
        });
        form1 = CreateForm<TForm1>();
        form1->hide();
    }
    void reset()
    {
        errors.clear();
        helpTopics.clear();
        helpRequests = 0;
    }
    // After each test: no window left up, no reference left set, no error.
    template <class F>
    void verifyClean(F *reference)
    {
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(reference == nullptr);
        FixRandomSeed(std::nullopt);
        QCOMPARE(errors, QStringList());
        for (const QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName() + QLatin1String(" left visible")));
    }
    void tearDown()
    {
        form1.reset();
        SetWinHelpHook({});
        Application->SetErrorBoxHook({});
    }
};

// A request to close other than the window's own button: the window
// system's (as its close box and Alt+F4 send), QWidget::close, or Close.
inline bool requestClose(TForm *form, const QString &how)
{
    if (how == QLatin1String("system"))
        return form->windowHandle()->close();
    if (how == QLatin1String("close"))
        return form->close();
    form->Close();
    return !form->isVisible();
}

// The pointer over a control named in a test table: the window by its own
// name; the text box's pointer is that of its viewport.
inline void verifyPointer(QWidget *form, const QString &control, bool noDrop)
{
    QWidget *w = control == form->objectName() ? form : form->findChild<QWidget *>(control);
    QVERIFY2(w, qPrintable(control));
    if (auto *memo = qobject_cast<TMemo *>(w))
        w = memo->viewport();
    if (noDrop)
        QVERIFY(w->cursor() == NoDropCursor()); // pointing with its upper left
    else
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
}

// What every reading window shares: silver, the System font throughout,
// minimise and maximise boxes but no close box.
inline void verifyReadingWindowLooks(const TForm &form)
{
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(192, 192, 192));
    const QFont system = SystemFont();
    for (const QWidget *w : form.findChildren<QWidget *>())
        QVERIFY2(w->font().families() == system.families() && w->font().pixelSize() == system.pixelSize()
                     && w->font().bold() == system.bold(),
                 qPrintable(w->objectName()));
}

// Whether a caption wraps inside its label's box, nothing clipped.
inline bool fitsItsBox(const QLabel *label)
{
    const QRect needed = QFontMetrics(label->font())
                             .boundingRect(QRect(0, 0, label->width(), 1000), Qt::TextWordWrap, label->text());
    return needed.width() <= label->width() && needed.height() <= label->height();
}

// Tab and Shift+Tab walk the chain from its first name and back.
inline void verifyTabChain(const QStringList &chain)
{
    for (int i = 1; i < chain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), chain[i]);
    }
    for (int i = int(chain.size()) - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), chain[i]);
    }
}

// The ways the main window opens a reading: a click on its button, its
// letter alone, the letter with Alt.
inline void addMainWindowPressRows()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("click") << "click";
    QTest::newRow("letter") << "letter";
    QTest::newRow("Alt+letter") << "Alt+letter";
}

// Opens a reading of kind F from the main window that way and closes it
// with Escape; returns how many came up, -1 where something else went wrong.
template <class F>
int readingsOpenedBy(TForm1 *form1, const QString &how, QWidget *button, Qt::Key letter, F *&reference)
{
    const FormShown shown(form1);
    if (!shown.ok)
        return -1;
    int readings = 0;
    const auto watch = whenReadingUp<F>([&](F *form) {
        readings += reference == form ? 1 : 100;
        QTest::keyClick(form, Qt::Key_Escape);
    });
    if (how == QLatin1String("click"))
        clickAt(form1, button);
    else
        QTest::keyClick(form1->windowHandle(), letter, how == QLatin1String("letter") ? Qt::NoModifier : Qt::AltModifier);
    return reference == nullptr ? readings : -1;
}
