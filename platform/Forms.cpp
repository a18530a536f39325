#include "platform/Forms.h"

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/NewBtn.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QShortcut>

namespace {
const char *const helpContextProperty = "omenwickHelpContext";
}

void SetHelpContext(QWidget *control, int context)
{
    control->setProperty(helpContextProperty, context);
}

int HelpContextOf(const QWidget *control)
{
    return control->property(helpContextProperty).toInt();
}

// Every window is top-level and owned by the application, whatever owner the
// caller names; its creator destroys it.
TForm::TForm(QWidget *owner)
    : QWidget(nullptr, Qt::Window)
{
    Q_UNUSED(owner)
    setAutoFillBackground(true);
    setCursor(NoDropCursor());
    AddShortcut(QKeySequence(Qt::Key_Escape));
    AddShortcut(QKeySequence(Qt::Key_F1));
}

TForm::~TForm()
{
    if (m_loop)
        m_loop->exit(mrCancel);
}

QMargins TForm::Frame() const
{
    return m_borderStyle == bsNone ? QMargins() : QMargins(4, 23, 4, 4);
}

int TForm::Left() const { return geometry().x() - Frame().left(); }
int TForm::Top() const { return geometry().y() - Frame().top(); }
int TForm::Width() const { return geometry().width() + Frame().left() + Frame().right(); }
int TForm::Height() const { return geometry().height() + Frame().top() + Frame().bottom(); }

void TForm::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void TForm::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
void TForm::SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
void TForm::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

void TForm::SetBounds(int left, int top, int width, int height)
{
    const QMargins f = Frame();
    const QRect client(left + f.left(), top + f.top(),
                       std::max(0, width - f.left() - f.right()),
                       std::max(0, height - f.top() - f.bottom()));
    setGeometry(client);
    // Qt holds back resize events of hidden windows until they show; the
    // layout of a hidden window must follow its size at once.
    if (!isVisible() && client.size() != m_lastResized) {
        m_lastResized = client.size();
        Guarded([this] { FormResize(); });
    }
}

void TForm::SetClientSize(int width, int height)
{
    const QMargins f = Frame();
    SetBounds(Left(), Top(), width + f.left() + f.right(), height + f.top() + f.bottom());
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    const QRect outer(Left(), Top(), Width(), Height());
    m_borderStyle = style;
    if (style == bsNone)
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetBounds(outer.x(), outer.y(), outer.width(), outer.height());
}

void TForm::SetBorderIcons(int icons)
{
    // Qt adds the system-menu hint itself to any window with a minimise or
    // maximise box; the close box is what it leaves out.
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint;
    if (icons & biSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons & biMinimize)
        flags |= Qt::WindowMinimizeButtonHint;
    if (icons & biMaximize)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
}

void TForm::SetColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void TForm::SetMnemonicsWithoutAlt(bool on)
{
    m_mnemonicsWithoutAlt = on;
    UpdateMnemonics();
}

QShortcut *TForm::AddShortcut(const QKeySequence &keys)
{
    auto *shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    const int key = keys[0].key();
    connect(shortcut, &QShortcut::activated, this, [this, key, keys] {
        Guarded([&] {
            if (key == Qt::Key_Escape)
                PressCancel();
            else if (key == Qt::Key_F1)
                AskHelp();
            else
                PressMnemonic(QChar(key).toUpper());
        });
    });
    return shortcut;
}

void TForm::UpdateMnemonics()
{
    QSet<QChar> letters;
    for (const TColorBtn *button : findChildren<TColorBtn *>()) {
        const QChar letter = button->Mnemonic();
        if (!letter.isNull())
            letters.insert(letter);
    }
    for (auto it = m_mnemonics.begin(); it != m_mnemonics.end();) {
        if (!letters.contains(it.key())) {
            qDeleteAll(it.value());
            it = m_mnemonics.erase(it);
        } else {
            ++it;
        }
    }
    for (const QChar letter : std::as_const(letters)) {
        // Letters are case-insensitive: Shift makes no difference.
        QList<QShortcut *> &keys = m_mnemonics[letter];
        const Qt::Key key = Qt::Key(letter.unicode());
        if (keys.isEmpty()) {
            keys.append(AddShortcut(QKeySequence(Qt::ALT | key)));
            keys.append(AddShortcut(QKeySequence(Qt::ALT | Qt::SHIFT | key)));
        }
        if (m_mnemonicsWithoutAlt && keys.size() == 2) {
            keys.append(AddShortcut(QKeySequence(key)));
            keys.append(AddShortcut(QKeySequence(Qt::SHIFT | key)));
        } else if (!m_mnemonicsWithoutAlt && keys.size() == 4) {
            delete keys.takeLast();
            delete keys.takeLast();
        }
    }
}

void TForm::PressMnemonic(QChar letter)
{
    // The first button in the control order wins a letter that several mark.
    for (TColorBtn *button : findChildren<TColorBtn *>()) {
        if (button->Mnemonic() == letter && button->isVisibleTo(this) && button->isEnabled()) {
            button->click();
            return;
        }
    }
}

void TForm::PressCancel()
{
    if (m_cancelButton && m_cancelButton->isVisibleTo(this) && m_cancelButton->isEnabled())
        m_cancelButton->click();
}

void TForm::AskHelp()
{
    int context = 0;
    for (QWidget *w = QApplication::focusWidget(); w && !context; w = w->parentWidget()) {
        if (w->window() != this)
            break;
        context = HelpContextOf(w);
    }
    if (!context)
        context = HelpContext();
    Application->HelpContext(context);
}

void TForm::DoCreate()
{
    Guarded([this] { FormCreate(); });
}

void TForm::PrepareShow()
{
    FormShow();
    if (!m_centred) {
        m_centred = true;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        SetBounds(std::max(0, (screen.width() - Width()) / 2),
                  std::max(0, (screen.height() - Height()) / 2), Width(), Height());
    }
}

void TForm::Show()
{
    PrepareShow();
    show();
    raise();
    activateWindow();
}

int TForm::ShowModal()
{
    if (isVisible() || m_loop)
        throw Exception(QStringLiteral("Cannot make a visible window modal"));
    m_modalResult = mrNone;
    const QPointer<QWidget> owner = QApplication::activeWindow();
    PrepareShow();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    // Without a window manager nothing hands the keys back: the window that
    // was active before, or else the main window, takes them again.
    QWidget *back = owner && owner->isVisible() ? owner.data() : Application->MainForm();
    if (back && back != this && back->isVisible())
        back->activateWindow();
    return m_modalResult;
}

bool TForm::CloseAllowed(TCloseAction &action)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose)
        return false;
    FormClose(action);
    return action != caNone;
}

void TForm::SetModalResult(int result)
{
    m_modalResult = result;
    if (!m_loop || result == mrNone)
        return;
    TCloseAction action = caHide;
    if (CloseAllowed(action))
        m_loop->exit(result);
    else
        m_modalResult = mrNone;
}

void TForm::Close()
{
    if (m_loop) {
        SetModalResult(mrCancel);
        return;
    }
    TCloseAction action = caHide;
    if (CloseAllowed(action))
        hide();
}

void TForm::closeEvent(QCloseEvent *event)
{
    // The window manager's close and Alt+F4 are requests like any other; the
    // form hides itself when the query allows it.
    event->ignore();
    Guarded([this] { Close(); });
}

void TForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_lastResized = size();
    Guarded([this] { FormResize(); });
}
