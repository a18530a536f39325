#include "platform/Accessible.h"

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/NewBtn.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace {
const char *const pressDescriptionProperty = "omenwickPressDescription";
const char *const pressKeyProperty = "omenwickPressKey";

// The main window is the program's frame (AT-SPI's name for a window);
// every other window is a dialog over it, but for the splash, which has no
// frame at all.
class AccessibleForm : public QAccessibleWidget {
public:
    explicit AccessibleForm(TForm *form) : QAccessibleWidget(form, QAccessible::Dialog) {}

    QAccessible::Role role() const override
    {
        const auto *form = static_cast<const TForm *>(widget());
        if (form == Application->MainForm() || form->BorderStyle() == bsNone)
            return QAccessible::Window;
        return QAccessible::Dialog;
    }
};

// A picture or a caption; pressable where SetPressAction made it so, while a
// click could reach it.
class AccessiblePressable : public QAccessibleWidget {
public:
    AccessiblePressable(QWidget *control, QAccessible::Role role) : QAccessibleWidget(control, role) {}

    QString text(QAccessible::Text t) const override
    {
        // A caption is read as the label's name; its line breaks are breaks
        // for the eye alone.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (const auto *label = qobject_cast<const QLabel *>(widget()))
                return label->text().simplified();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable())
            names.prepend(pressAction());
        return names;
    }

    QString localizedActionDescription(const QString &action) const override
    {
        if (action == pressAction() && pressable())
            return widget()->property(pressDescriptionProperty).toString();
        return QAccessibleWidget::localizedActionDescription(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        const auto key = widget()->property(pressKeyProperty).value<QKeySequence>();
        if (action == pressAction() && pressable() && !key.isEmpty())
            return {key.toString()};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

    void doAction(const QString &action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // After the screen reader has had its answer: a click may open a
        // window of its own.
        QMetaObject::invokeMethod(
            widget(),
            [control = QPointer<QWidget>(widget())] {
                if (auto *image = qobject_cast<TImage *>(control))
                    image->Click();
                else if (auto *label = qobject_cast<TLabel *>(control))
                    label->Click();
            },
            Qt::QueuedConnection);
    }

private:
    bool pressable() const
    {
        return widget()->property(pressDescriptionProperty).isValid() && ReachableByClick(widget());
    }
};

// The colour button as a push button. Its Alt letter is the window's
// shortcut, not Qt's (the button registers none), so Qt's own button
// interface would offer no key.
class AccessibleButton : public QAccessibleWidget {
public:
    explicit AccessibleButton(TColorBtn *button) : QAccessibleWidget(button, QAccessible::PushButton) {}

    TColorBtn *button() const { return static_cast<TColorBtn *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        if (t == QAccessible::Accelerator)
            return altLetter();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        return s;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction() && !altLetter().isEmpty())
            return {altLetter()};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

    void doAction(const QString &action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // As the letter would: nothing while the button is hidden, disabled
        // or its window waits for another. Animated, so the click comes after
        // the screen reader's answer.
        if (ReachableByClick(button()))
            button()->animateClick();
    }

private:
    // Only where the letter presses this button: of two that mark it, the
    // first in the control order takes it.
    QString altLetter() const
    {
        const QChar letter = button()->Mnemonic();
        const auto *form = qobject_cast<const TForm *>(button()->window());
        if (letter.isNull() || (form && form->MnemonicButton(letter) != button()))
            return QString();
        return QKeySequence(Qt::ALT | Qt::Key(letter.unicode())).toString();
    }
};

QAccessibleInterface *accessibleControl(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("TColorBtn"))
        return new AccessibleButton(static_cast<TColorBtn *>(object));
    if (className == QLatin1String("TImage"))
        return new AccessiblePressable(static_cast<QWidget *>(object), QAccessible::Graphic);
    if (className == QLatin1String("TLabel"))
        return new AccessiblePressable(static_cast<QWidget *>(object), QAccessible::StaticText);
    if (className == QLatin1String("TForm"))
        return new AccessibleForm(static_cast<TForm *>(object));
    return nullptr;
}
}

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleControl);
        return true;
    }();
    Q_UNUSED(installed)
}

void SetPressAction(QWidget *control, const QString &description, const QKeySequence &key)
{
    control->setProperty(pressDescriptionProperty, description);
    control->setProperty(pressKeyProperty, QVariant::fromValue(key));
}

void DescribePiece(QWidget *slot, const QString &name, const TMemo *reading, int firstLine)
{
    QStringList meaning = reading->Lines().mid(firstLine);
    meaning.removeAll(QString());
    slot->setAccessibleDescription(meaning.join(QLatin1Char(' ')));
    slot->setAccessibleName(name);
}
