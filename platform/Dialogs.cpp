#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/NewBtn.h"
#include "platform/Pictures.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
const QColor silver(192, 192, 192);

// Room beside the title for the title bar's icon and boxes, whatever the
// window manager draws.
constexpr int titleBarBoxes = 120;

// The old dialog units: a quarter of the font's average character width
// across, an eighth of its height down.
struct DialogUnits {
    double x, y;
    explicit DialogUnits(const QFont &font)
    {
        const QFontMetrics fm(font);
        const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        x = fm.horizontalAdvance(alphabet) / 52.0 / 4.0;
        y = fm.height() / 8.0;
    }
    int across(int units) const { return qRound(units * x); }
    int down(int units) const { return qRound(units * y); }
};

// The title as wide as a window manager may draw it: title bars are mostly
// bold, in the desktop's title font or one like the System font.
int titleWidth(const QString &title)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return std::max(QFontMetrics(font).horizontalAdvance(title), QFontMetrics(SystemFont()).horizontalAdvance(title));
}

// One transparent copy per icon: the image control keeps a pixmap per image.
QImage iconPicture(const QString &name)
{
    static QHash<QString, QImage> icons;
    auto it = icons.constFind(name);
    if (it == icons.constEnd())
        it = icons.insert(name, WithoutBackground(Picture(name)));
    return *it;
}
}

TMessageForm::TMessageForm(const QString &caption, const QString &text, const QString &icon, const QString &button)
{
    SetCaption(caption);
    SetBorderIcons(biSystemMenu);
    // A dialog tied to the window it speaks for (ShowModal makes it transient
    // for that one): a window manager keeps it above that window and
    // minimises the two together, rather than the box alone with that window
    // still locked.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    SetColor(silver);
    setCursor(Qt::ArrowCursor);

    const QFont font = SystemFont();
    const DialogUnits du(font);
    const int margin = du.across(8), top = du.down(8), gap = du.across(10), below = du.down(10);
    const QSize buttonSize(du.across(50), du.down(14));
    constexpr int iconSide = 32;

    Image = new TImage(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setCursor(Qt::ArrowCursor);
    Image->SetPicture(iconPicture(icon));

    Message = new TLabel(this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->SetTransparent(true);
    Message->SetFontColor(Qt::black);
    Message->setWordWrap(true);
    Message->SetCaption(text);
    // Lines as long as half the screen, as the old boxes broke them.
    const int widest = QApplication::primaryScreen()->geometry().width() / 2;
    QSize textSize = QFontMetrics(font).boundingRect(QRect(0, 0, widest, 0), Qt::TextWordWrap, Message->text()).size();
    textSize.setHeight(std::max(textSize.height(), Message->heightForWidth(textSize.width())));

    const int rowWidth = iconSide + gap + textSize.width();
    const int width = std::max({rowWidth + 2 * margin, buttonSize.width() + 2 * margin,
                                titleWidth(caption) + titleBarBoxes});
    // A box widened for its title keeps icon and text in the middle; a short
    // text stands level with the middle of the icon.
    const int left = (width - rowWidth) / 2;
    const int rowHeight = std::max(iconSide, textSize.height());
    Image->setGeometry(left, top + (rowHeight - iconSide) / 2, iconSide, iconSide);
    Message->setGeometry(QRect(QPoint(left + iconSide + gap, top + (rowHeight - textSize.height()) / 2), textSize));
    const int buttonTop = top + rowHeight + below;
    OKBtn = NewSilverButton(this, "OKBtn", QRect(QPoint((width - buttonSize.width()) / 2, buttonTop), buttonSize),
                            button);
    OKBtn->SetModalResult(mrOk);
    OKBtn->SetCancel(true);
    OKBtn->setFocus();
    SetClientSize(width, buttonTop + buttonSize.height() + top);
    // Never resized: window managers then offer no maximise box or grip.
    setFixedSize(size());
}

void TMessageForm::keyPressEvent(QKeyEvent *event)
{
    // The button is the default one, wherever the focus is.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OKBtn->click();
        return;
    }
    // A box without a help context keeps F1 from the window's help request.
    if (event->key() == Qt::Key_F1 && HelpContext() == 0)
        return;
    TForm::keyPressEvent(event);
}

int MessageDlg(const QString &text, TMsgDlgType type, int buttons, int helpContext)
{
    Q_UNUSED(buttons)
    const bool info = type == mtInformation;
    TMessageForm box(info ? QStringLiteral("Information") : QStringLiteral("Error"), text,
                     info ? QStringLiteral("ICON_INFORMATION") : QStringLiteral("ICON_STOP"), QStringLiteral("&OK"));
    box.setObjectName(QStringLiteral("MessageDlg"));
    box.SetHelpContext(helpContext);
    box.ShowModal();
    return mrOk;
}

namespace {
// Qt's menus close on Alt, which hands the rest of Alt+letter to the window
// behind. The old menus kept every key while open and closed on Escape only.
class KeysToTheMenu : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        return key == Qt::Key_Alt || key == Qt::Key_AltGr || key == Qt::Key_Meta;
    }
};

// An item's letter chooses it here, not in Qt: Qt makes the item the active
// one first, and the focus event that tells a reader so (Orca 48) arrives
// once the item's window is up, which is then said over again.
class LetterChoosesItem : public QObject {
public:
    explicit LetterChoosesItem(QMenu *menu)
        : QObject(menu), m_menu(menu)
    {
    }
    QAction *chosen() const { return m_chosen; }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier) || key->text().size() != 1)
            return false;
        const QChar letter = key->text().at(0).toUpper();
        QAction *match = nullptr;
        for (QAction *action : m_menu->actions()) {
            const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
            if (mnemonic.isEmpty() || mnemonic[0].key() != Qt::Key(letter.unicode()) || !action->isEnabled()
                || !action->isVisible())
                continue;
            if (match)
                return false; // several share it: Qt steps through them
            match = action;
        }
        if (!match)
            return false;
        m_chosen = match;
        m_menu->hide();
        return true;
    }

private:
    QMenu *m_menu;
    QAction *m_chosen = nullptr;
};
}

TMenuItem::TMenuItem(QObject *parent)
    : QObject(parent)
{
}

namespace {

// Whether the last key or button the user pressed was the pointer's.
class LastInput : public QObject {
public:
    static void watch()
    {
        static LastInput *input = nullptr;
        if (!input && qApp) {
            input = new LastInput(qApp);
            qApp->installEventFilter(input);
        }
    }
    static bool byPointer() { return pointer; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::TouchBegin:
            pointer = true;
            break;
        case QEvent::KeyPress:
            pointer = false;
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;
    static inline bool pointer = false;
};

} // namespace

TPopupMenu::TPopupMenu(QObject *parent)
    : QObject(parent)
{
    LastInput::watch();
}

void TPopupMenu::Popup(int x, int y)
{
    // Owned by its window: on Wayland a menu can only open relative to one.
    QWidget *owner = qobject_cast<QWidget *>(parent());
    QMenu menu(owner ? owner->window() : QApplication::activeWindow());
    menu.setObjectName(objectName());
    menu.setFont(SystemFont());
    // The old menus: silver, a black edge, the chosen item white on navy, and
    // no column kept free for icons as Qt's own style keeps one.
    menu.setStyleSheet(QStringLiteral(
        "QMenu { background: rgb(192, 192, 192); color: black; border: 1px solid black; padding: 0px; }"
        "QMenu::item { padding: 2px 16px 2px 8px; }"
        "QMenu::item:selected { background: rgb(0, 0, 128); color: white; }"));
    QHash<QAction *, TMenuItem *> items;
    for (TMenuItem *item : std::as_const(m_items)) {
        QAction *action = menu.addAction(item->Caption());
        action->setObjectName(item->objectName());
        items.insert(action, item);
    }
    KeysToTheMenu keys;
    menu.installEventFilter(&keys);
    auto *letters = new LetterChoosesItem(&menu);
    menu.installEventFilter(letters);
    // Opened from the keyboard, the first item is active, as in any menu a
    // key opens: a screen reader tells it, and Down goes on from it. Opened
    // by a click, none is.
    if (!LastInput::byPointer() && !menu.actions().isEmpty())
        QTimer::singleShot(0, &menu, [&menu] {
            if (menu.isVisible() && !menu.activeAction())
                menu.setActiveAction(menu.actions().first());
        });
    QAction *chosen = menu.exec(QPoint(x, y));
    if (!chosen)
        chosen = letters->chosen();
    if (TMenuItem *item = items.value(chosen); item && item->OnClick)
        item->OnClick(item);
}
