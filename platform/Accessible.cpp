#include "platform/Accessible.h"

#include "platform/AccessibleNotice.h"

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/NewBtn.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace {
const char *const pressDescriptionProperty = "omenwickPressDescription";
const char *const pressKeyProperty = "omenwickPressKey";
// The interface of a control that was made while the control showed.
const char *const madeShownProperty = "omenwickMadeShown";

QString KeyHint(const QWidget *window, const TColorBtn **first = nullptr);

// The main window is the program's frame (AT-SPI's name for a window);
// a message box is an alert, which a reader reads out whole as it opens;
// every other window is a dialog over it, but for the splash, which has no
// frame at all.
class AccessibleForm : public QAccessibleWidget {
public:
    explicit AccessibleForm(TForm *form) : QAccessibleWidget(form, QAccessible::Dialog) {}

    const TForm *form() const { return static_cast<const TForm *>(widget()); }

    QAccessible::Role role() const override
    {
        if (form() == Application->MainForm() || form()->BorderStyle() == bsNone)
            return QAccessible::Window;
        if (qobject_cast<const TMessageForm *>(form()))
            return QAccessible::AlertMessage;
        return QAccessible::Dialog;
    }

    QString text(QAccessible::Text t) const override
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // Orca 48, beside Qt 6.8, reads a dialog's description in place of
        // its captions, and not the description of a button that had the
        // focus before the window was presented.
        if (t == QAccessible::Description && form()->accessibleDescription().isEmpty())
            if (const QString hint = KeyHint(form()); !hint.isEmpty())
                return hint;
        // A message box's text as its description too: Orca 48, the reader
        // beside Qt 6.8, reads an alert's description as it opens, and its
        // labels only when they have three words or more ("Omenwick 1.1a"
        // has two). Orca 43, beside Qt 6.4, reads the labels and then the
        // description again.
        if (t == QAccessible::Description && form()->accessibleDescription().isEmpty())
            if (const auto *box = qobject_cast<const TMessageForm *>(form()))
                return box->Message->text().simplified();
#endif
        // A window without a title, the splash, is named by what it says.
        if (t == QAccessible::Name && form()->windowTitle().isEmpty() && form()->accessibleName().isEmpty()) {
            QStringList captions;
            for (const TLabel *label : form()->findChildren<TLabel *>())
                if (!label->isHidden() && !label->text().isEmpty())
                    captions << label->text().simplified();
            return captions.join(QLatin1Char(' '));
        }
        return QAccessibleWidget::text(t);
    }
};

// Wholly under a control above it, as the deck and its caption of a finished
// reading lie under its text: nothing of it shows.
bool Covered(const QWidget *control)
{
    const QWidget *parent = control->parentWidget();
    if (!parent)
        return false;
    const QObjectList &siblings = parent->children();
    for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(control)) + 1; i > 0 && i < siblings.size(); ++i) {
        const auto *above = qobject_cast<const QWidget *>(siblings[i]);
        if (above && !above->isWindow() && above->isVisible() && above->geometry().contains(control->geometry()))
            return true;
    }
    return false;
}

// The letter that presses a button, with Alt, where it is the button's: of
// two that mark it, the first in the control order takes it.
QString AltLetterOf(const TColorBtn *button)
{
    const QChar letter = button->Mnemonic();
    const auto *form = qobject_cast<const TForm *>(button->window());
    if (letter.isNull() || (form && form->MnemonicButton(letter) != button))
        return QString();
    return QKeySequence(Qt::ALT | Qt::Key(letter.unicode())).toString();
}

// A reading window tells its key as it opens: an action's key binding is
// never spoken. Where pictures deal on a click, their key while they show;
// else the key of the window's first button ("Press Alt+R to roll the
// dice."). Nothing in the main window or a message box.
QString KeyHint(const QWidget *window, const TColorBtn **first)
{
    const auto *form = qobject_cast<const TForm *>(window);
    if (first)
        *first = nullptr;
    if (!form || form == Application->MainForm() || qobject_cast<const TMessageForm *>(form)
        || form->BorderStyle() == bsNone)
        return QString();
    const auto pressWith = [](const QString &key, const QString &what) {
        return QStringLiteral("Press %1 to %2.").arg(key, what.toLower());
    };
    bool pressables = false;
    for (const QWidget *control : form->findChildren<QWidget *>()) {
        const QVariant description = control->property(pressDescriptionProperty);
        if (!description.isValid())
            continue;
        pressables = true;
        const auto key = control->property(pressKeyProperty).value<QKeySequence>();
        if (!key.isEmpty() && control->isVisibleTo(form) && control->isEnabled() && !Covered(control))
            return pressWith(key.toString(), description.toString());
    }
    if (pressables)
        return QString();
    for (const QWidget *w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain()) {
        if (const auto *button = qobject_cast<const TColorBtn *>(w)) {
            if (first)
                *first = button;
            const QString key = AltLetterOf(button);
            return key.isEmpty() ? QString() : pressWith(key, button->text());
        }
    }
    return QString();
}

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

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (Covered(widget()))
            s.invisible = true;
        return s;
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
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
        // Orca 43, beside Qt 6.4, reads a dialog's captions rather than its
        // description, and the focused button's description.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
            const TColorBtn *first = nullptr;
            const QString hint = KeyHint(button()->window(), &first);
            if (!first || first == button())
                return hint;
        }
#endif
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
    QString altLetter() const { return AltLetterOf(button()); }
};

// Qt tells AT-SPI that a control shown is "showing", never that it is
// "visible": a reader that met it while it was hidden goes on taking it for
// invisible (Orca's review skips it, with Qt 6.4 and 6.8 alike). A control
// shown in a window that is up is therefore told as a new object. And a
// control that comes to cover others, or goes, tells them hidden or shown.
class ShownAnew : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::ShowToParent && type != QEvent::HideToParent) || !watched->isWidgetType()
            || !QAccessible::isActive())
            return false;
        auto *control = static_cast<QWidget *>(watched);
        if (control->isWindow() || !qobject_cast<TForm *>(control->parentWidget()) || !control->window()->isVisible())
            return false;
        // Not while the window is still coming up: no reader has gone
        // through it yet, and the burst of new objects as a reading opens
        // kept Orca 48 from saying the button that has the focus.
        const QWindow *native = control->window()->windowHandle();
        if (!native || !native->isExposed())
            return false;
        // One a reader can only have met showing (a button back after a
        // print) stays the same object: made anew, it would be a new focus
        // to the reader, read again when the keys come back to it.
        if (type == QEvent::ShowToParent) {
            QAccessibleInterface *old = QAccessible::queryAccessibleInterface(control);
            if (old && control->property(madeShownProperty).value<quintptr>() != quintptr(old)) {
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
                QAccessibleEvent created(control, QAccessible::ObjectCreated);
                QAccessible::updateAccessibility(&created);
            }
        }
        // The window's key, which its description may tell, comes or goes.
        if (control->property(pressDescriptionProperty).isValid()) {
            QAccessibleEvent told(control->window(), QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&told);
        }
        const QObjectList &siblings = control->parentWidget()->children();
        for (qsizetype i = 0; i < siblings.indexOf(control); ++i) {
            auto *below = qobject_cast<QWidget *>(siblings[i]);
            if (!below || below->isWindow() || !below->isVisible() || !control->geometry().contains(below->geometry()))
                continue;
            QAccessibleEvent told(below, Covered(below) ? QAccessible::ObjectHide : QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&told);
        }
        return false;
    }
};

// The splash is activated before any control exists, so before Qt's bridge
// to a screen reader is up, and the bridge drops what comes before it. The
// window that is active when the bridge comes is told to the reader again,
// as Qt tells an activation (a state change, not a window event), once the
// bridge has its listeners, and only if no other window was activated since.
class ActiveWindowRetold : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (!active)
            return;
        QPointer<QWidget> unheard = QApplication::activeWindow();
        if (!unheard)
            return;
        QTimer::singleShot(0, qApp, [unheard] {
            if (!unheard || unheard != QApplication::activeWindow())
                return;
            QAccessible::State state;
            state.active = true;
            QAccessibleStateChangeEvent retold(unheard, state);
            QAccessible::updateAccessibility(&retold);
        });
    }
};

QAccessibleInterface *madeFor(QWidget *control, QAccessibleInterface *made)
{
    control->setProperty(madeShownProperty, control->isVisible() ? QVariant::fromValue(quintptr(made)) : QVariant());
    return made;
}

QAccessibleInterface *accessibleControl(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *control = static_cast<QWidget *>(object);
    if (className == QLatin1String("TColorBtn"))
        return madeFor(control, new AccessibleButton(static_cast<TColorBtn *>(object)));
    if (className == QLatin1String("TImage"))
        return madeFor(control, new AccessiblePressable(control, QAccessible::Graphic));
    if (className == QLatin1String("TLabel"))
        return madeFor(control, new AccessiblePressable(control, QAccessible::StaticText));
    if (className == QLatin1String("TForm"))
        return new AccessibleForm(static_cast<TForm *>(object));
    return nullptr;
}
}

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleControl);
        qApp->installEventFilter(new ShownAnew(qApp));
        static ActiveWindowRetold retold;
        QAccessible::installActivationObserver(&retold);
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
    // A meaning that begins with the piece's name says it once.
    const QString first = FirstSentence(meaning.value(0));
    Announce(slot, first.startsWith(name, Qt::CaseInsensitive) ? first : name + QLatin1String(". ") + first);
}

void Announce(const QWidget *control, const QString &text)
{
    if (QAccessible::isActive())
        AccessibleNotice::instance().add(control->window(), text);
}

void AnnounceThrow(const QWidget *window, const std::array<int, 3> &faces, const QString &sentence)
{
    Announce(window, QStringLiteral("The dice show %1, %2 and %3. %4")
                         .arg(faces[0])
                         .arg(faces[1])
                         .arg(faces[2])
                         .arg(sentence));
}

QString FirstSentence(const QString &text)
{
    // Up to the first full stop, question or exclamation mark before a blank.
    static const QRegularExpression end(QStringLiteral("[.!?](?=\\s|$)"));
    const QRegularExpressionMatch m = end.match(text);
    return m.hasMatch() ? text.left(m.capturedEnd()) : text;
}
