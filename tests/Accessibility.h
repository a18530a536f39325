#pragma once

// What the reading windows' tests ask of the keyboard and of a screen
// reader's view of a window.

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/NewBtn.h"
#include "platform/Printer.h"
#include "tests/PrivateCups.h"

#include <QAccessible>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

// A key pressed through the window, as the window system delivers it; held
// down, the system repeats it `repeats` times before it is let go.
inline void pressKey(QWindow *window, Qt::Key key, Qt::KeyboardModifiers modifiers, int repeats = 0)
{
    if (repeats == 0) {
        QTest::keyClick(window, key, modifiers);
        return;
    }
    const QString text = modifiers & Qt::ShiftModifier ? QString(QChar(key)) : QString(QChar(key)).toLower();
    for (int i = 0; i <= repeats; ++i)
        QTest::simulateEvent(window, true, key, modifiers, text, i > 0);
    QTest::simulateEvent(window, false, key, modifiers, text, false);
}

// The keys of a control's press action as a screen reader offers them; "-"
// where it offers no press.
inline QString pressKeysOf(QObject *control)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(control);
    QAccessibleActionInterface *actions = a ? a->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return QStringLiteral("-");
    return actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()).join(QLatin1Char(' '));
}

// A press as a screen reader asks for it.
inline void pressFromReader(QObject *control)
{
    QAccessible::queryAccessibleInterface(control)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
}

// What a screen reader reads of a control, as "role: name".
inline QString spokenAs(QObject *control)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(control);
    if (!a)
        return QString();
    const QString role = a->role() == QAccessible::Dialog ? QStringLiteral("dialog")
        : a->role() == QAccessible::Window                                   ? QStringLiteral("frame")
        : a->role() == QAccessible::Graphic                                  ? QStringLiteral("image")
        : a->role() == QAccessible::StaticText                               ? QStringLiteral("label")
        : a->role() == QAccessible::PushButton                               ? QStringLiteral("button")
        : a->role() == QAccessible::EditableText                             ? QStringLiteral("text")
                                                                             : QString::number(a->role());
    return role + QStringLiteral(": ") + a->text(QAccessible::Name);
}

// The table of the key that deals the next piece of a reading of three, in
// the card and the domino window alike: pieces dealt before, when the key
// comes, the key, how often the system repeats it, and how many it deals.
inline void addDealKeyRows()
{
    QTest::addColumn<int>("dealtBefore");
    QTest::addColumn<QString>("when"); // "dealing", "after a print", "while printing"
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<int>("deals");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("d, the first") << 0 << "dealing" << none << Qt::Key_D << 0 << 1;
    QTest::newRow("Shift+D, the second") << 1 << "dealing" << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::Key_D << 0 << 1;
    QTest::newRow("d, the last") << 2 << "dealing" << none << Qt::Key_D << 0 << 1;
    QTest::newRow("d held down deals once") << 0 << "dealing" << none << Qt::Key_D << 2 << 1;
    QTest::newRow("Ctrl+D") << 0 << "dealing" << Qt::KeyboardModifiers(Qt::ControlModifier) << Qt::Key_D << 0 << 0;
    QTest::newRow("Alt+D") << 1 << "dealing" << Qt::KeyboardModifiers(Qt::AltModifier) << Qt::Key_D << 0 << 0;
    QTest::newRow("Meta+D") << 0 << "dealing" << Qt::KeyboardModifiers(Qt::MetaModifier) << Qt::Key_D << 0 << 0;
    QTest::newRow("another letter") << 0 << "dealing" << none << Qt::Key_E << 0 << 0;
    QTest::newRow("d, complete") << 3 << "dealing" << none << Qt::Key_D << 0 << 0;
    // Printing shows the deck again, under the reading text.
    QTest::newRow("d after a print") << 3 << "after a print" << none << Qt::Key_D << 0 << 0;
    QTest::newRow("d while printing") << 3 << "while printing" << none << Qt::Key_D << 0 << 0;
}

// Presses a row's key in a reading that has dealt its pieces before: at
// once, after a page was printed, or while one is (on a print system of the
// test's own, started the first time). Returns whether the key came and
// left the focus where it was.
inline bool pressDealKey(TForm *form, std::unique_ptr<PrivateCups> &cups)
{
    QFETCH(QString, when);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(Qt::Key, key);
    QFETCH(int, repeats);
    auto *printBtn = form->findChild<TColorBtn *>(QStringLiteral("PrintBtn"));
    bool pressed = false;
    const auto press = [&] {
        QWidget *focus = QApplication::focusWidget();
        pressKey(form->windowHandle(), key, modifiers, repeats);
        pressed = QApplication::focusWidget() == focus;
    };
    if (when == QLatin1String("after a print")) {
        QImage page(850, 1100, QImage::Format_RGB32);
        SetPageDevice(&page);
        printBtn->click();
        SetPageDevice(nullptr);
        press();
    } else if (when == QLatin1String("while printing")) {
        if (!cups)
            cups = std::make_unique<PrivateCups>(QList<PrintQueue>{{QStringLiteral("PDF")}});
        if (!cups->ok())
            return false;
        cups->usePrivately();
        QTimer::singleShot(0, form, [&] {
            if (ScreenCursor() == crHourGlass)
                press();
        });
        printBtn->click();
        if (!cups->waitForPdf(20000))
            return false;
    } else {
        press();
    }
    return pressed;
}
