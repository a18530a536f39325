#pragma once

#include "readings/cards/CardMeanings.h"
#include "readings/cards/Threecrd.h"
#include "shell/Globals.h"
#include "shell/OpenReading.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// What the user sees of one card: its entry as lines of the reading text.
inline QStringList entryLines(int n)
{
    const CardMeaning &m = CardMeanings[n - 1];
    QStringList lines{QString::fromLatin1(m.heading), QString(), QString::fromLatin1(m.first)};
    if (m.second)
        lines << QString() << QString::fromLatin1(m.second);
    return lines;
}

// A click where the user clicks: through the window, so that whatever lies on
// top at that point takes it, and modality applies.
inline void clickAt(TForm *form, QWidget *control)
{
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, control->mapTo(form, control->rect().center()));
}

// The card that the last deal added: the flag that was not set before.
inline int newlyUsed(const std::array<bool, 53> &before, const std::array<bool, 53> &after)
{
    for (int n = 1; n <= 52; ++n)
        if (after[n] && !before[n])
            return n;
    return 0;
}

// Deals one card with a click on `target` and returns its number.
inline int deal(TCardForm *form, QWidget *target)
{
    const auto before = form->CardUsed;
    clickAt(form, target);
    return newlyUsed(before, form->CardUsed);
}

// Runs `during` on every card window that comes up modal, once it is
// active. If `during` leaves the window open (or fails half-way), the Cancel
// button ends the run a little later, after the modal loop has had its turn,
// so that the test goes on. Keep the result while windows may come up.
[[nodiscard]] inline std::unique_ptr<QTimer> whenCardFormUp(std::function<void(TCardForm *)> during)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(5);
    auto handled = std::make_shared<QPointer<TCardForm>>();
    QObject::connect(poll.get(), &QTimer::timeout, [during = std::move(during), handled] {
        auto *form = qobject_cast<TCardForm *>(QApplication::activeModalWidget());
        if (!form || form == *handled || !form->isVisible())
            return;
        *handled = form;
        if (!QTest::qWaitForWindowActive(form))
            qWarning("The card window did not become active");
        during(form);
        if (*handled && !(*handled)->MayClose) {
            QTimer::singleShot(20, handled->data(), [form] {
                if (!form->MayClose)
                    QTest::mouseClick(form->CancelBtn, Qt::LeftButton);
            });
        }
    });
    poll->start();
    return poll;
}

// Opens a card reading of `count` cards the way the main window does and
// runs `during` on it. Returns whether the window came up exactly once.
inline bool runReading(int count, const std::function<void(TCardForm *)> &during)
{
    CardCount = static_cast<std::int16_t>(count);
    int runs = 0;
    const auto watch = whenCardFormUp([&](TCardForm *form) {
        ++runs;
        during(form);
    });
    Guarded([] { OpenReading(CardForm); });
    return runs == 1;
}
