#pragma once

// What the reading windows' tests ask of the keyboard and of a screen
// reader's view of a window.

#include <QAccessible>
#include <QTest>
#include <QWindow>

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
