#pragma once

// What every reading window's tests share: opening a reading the way the
// main window does, and clicking where a user clicks.

#include "platform/Application.h"
#include "platform/Forms.h"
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
