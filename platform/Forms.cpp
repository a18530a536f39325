#include "platform/Forms.h"

#include "platform/Accessible.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/NewBtn.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <optional>

#if QT_CONFIG(xcb)
#include "platform/Xcb.h"

#include <cstdlib>
#endif

namespace {
const char *const helpContextProperty = "omenwickHelpContext";

// How long a move asked of the window manager counts as under way.
constexpr int moveUnderWay = 1000;
// How long a window manager may take to place a window it has mapped, and
// how far off it may put a client area for its frame.
constexpr int placingTime = 2000;
constexpr int largestFrame = 64;
// Longer than a compositor takes to show a window it has just placed.
constexpr int firstPictureTime = 100;

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Only xcb: the offscreen platform answers to the X11 interface too.
bool onX()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Where the X server has a window's client area. Qt knows only what it asked
// for when the manager sends no word of where it put a window, as weston's
// does not.
std::optional<QPoint> serverPosition(const QWidget *form)
{
#if QT_CONFIG(xcb)
    if (!onX())
        return std::nullopt;
    const QWindow *window = form->windowHandle();
    xcb_connection_t *c = AppXcbConnection();
    if (!c || !window || !window->handle() || !form->isVisible())
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!geometry)
        return std::nullopt;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    xcb_translate_coordinates_reply_t *at =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
    if (!at)
        return std::nullopt;
    const qreal dpr = window->devicePixelRatio();
    const QPoint position(qRound(at->dst_x / dpr), qRound(at->dst_y / dpr));
    std::free(at);
    return position;
#else
    Q_UNUSED(form)
    return std::nullopt;
#endif
}

// How far from the place asked for the X window manager puts a framed
// window's client area: nothing where it honours Static gravity, its frame's
// side and title bar where it takes the place for the frame's, as weston's
// does. Learnt from the first window it misplaces; every later window asks for
// a place this much off, and lands right.
QPoint placementOffset;

// A modal window with a minimise or maximise box is a normal window to the
// manager, though Qt makes it a dialog to tie it to its owner: managers give
// a dialog neither box (mutter). Set once Qt has made the native window and
// before it maps it; Qt writes the type only when it makes the window or its
// flags change.
void askForNormalWindow(QWidget *form)
{
#if QT_CONFIG(xcb)
    const Qt::WindowFlags flags = form->windowFlags();
    if (!onX() || !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)))
        return;
    xcb_connection_t *c = AppXcbConnection();
    if (!c || !form->windowHandle() || !form->windowHandle()->handle())
        return;
    const xcb_atom_t type = InternAtom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t normal = InternAtom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    if (type == XCB_ATOM_NONE || normal == XCB_ATOM_NONE)
        return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(form->winId()), type, XCB_ATOM_ATOM, 32, 1, &normal);
#else
    Q_UNUSED(form)
#endif
}

// Asks for the keys for a window. On Wayland Qt 6.4 asks the compositor
// through the window that has the keys now, and a menu just closed by its
// letter may still be that window with its surface gone
// (QWaylandXdgSurface::requestActivate crashes then); a window the compositor
// has just mapped gets the keys from it anyway, and the request waits until
// the menu is gone.
void activate(QWidget *window)
{
    if (!onWayland()) {
        window->activateWindow();
        return;
    }
    const QPointer<QWidget> target = window;
    QTimer::singleShot(0, window, [target] {
        const QWindow *focus = QGuiApplication::focusWindow();
        if (!target || !target->isVisible() || !target->windowHandle() || !target->windowHandle()->handle())
            return;
        if (focus && (!focus->handle() || !focus->isVisible() || focus->type() == Qt::Popup))
            return;
        target->activateWindow();
    });
}

// The window that opens another: the innermost modal one, else the active
// one, else the main window; never a hidden one.
QWidget *openingWindow(const QWidget *opening)
{
    for (QWidget *w : {QApplication::activeModalWidget(), QApplication::activeWindow(),
                       static_cast<QWidget *>(Application->MainForm())}) {
        if (w && w->window() != opening && w->window()->isVisible())
            return w->window();
    }
    return nullptr;
}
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
    InstallAccessibility();
    m_place = geometry().topLeft();
    setAutoFillBackground(true);
    setCursor(NoDropCursor());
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

QPoint TForm::ClientPosition() const
{
    // Qt's own coordinates on Wayland: the menus it opens over a window are
    // placed by them.
    if (onWayland())
        return geometry().topLeft();
    if (const std::optional<QPoint> real = serverPosition(this)) {
        // A place asked for stands until the manager has carried it out, so
        // that the next change starts from it.
        if (m_checkPlacement
            || (m_pending && *real != m_place && !m_pendingClock.hasExpired(moveUnderWay)))
            return m_place;
        m_pending = false;
        return *real;
    }
    return isVisible() || !onX() ? geometry().topLeft() : m_place;
}

int TForm::Left() const { return ClientPosition().x() - Frame().left(); }
int TForm::Top() const { return ClientPosition().y() - Frame().top(); }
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
    Place(client);
    // Qt holds back resize events of hidden windows until they show; the
    // layout of a hidden window must follow its size at once.
    if (!isVisible() && client.size() != m_lastResized) {
        m_lastResized = client.size();
        Guarded([this] { FormResize(); });
    }
}

void TForm::Place(const QRect &client)
{
    const QPoint was = ClientPosition();
    const QSize wasSize = size();
    m_place = client.topLeft();
    if (!isVisible()) {
        setGeometry(QRect(client.topLeft() - placementOffset, client.size()));
        return;
    }
    const bool moved = client.topLeft() != was;
    const bool grown = client.width() > wasSize.width() || client.height() > wasSize.height();
    if (onWayland()) {
        // The compositor keeps a window where it put it, whatever the program
        // asks: a move needs nothing, and one that grew is mapped anew only
        // when the screen no longer holds it (Remap).
        setGeometry(client);
        if (grown)
            QueueRemap(QRect(was, wasSize));
        return;
    }
    m_pending = moved;
    m_pendingClock.start();
    if (moved && !placementOffset.isNull()) {
        // A manager that reads a place as its frame's moves no window it has
        // mapped either (weston's keeps the place of every configure request
        // to itself), and one mapped anew goes where the manager likes: the
        // window stays where it stands while it fits on the screen there,
        // and only one that would run off it is mapped anew, to be placed
        // whole.
        resize(client.size());
        const QRect room = screen() ? screen()->availableGeometry() : QRect();
        if (room.contains(QRect(was, client.size()).marginsAdded(Frame()))) {
            m_place = was;
            m_pending = false;
            return;
        }
        QueueRemap(QRect(was, wasSize));
        return;
    }
    setGeometry(client);
}

void TForm::WatchPlacement()
{
    m_sent = m_place - placementOffset;
    // An X manager may take a window's place from its making alone (weston's
    // ignores where a window is asked to go later): made while hidden, it is
    // made anew where it now goes.
    if (QWindow *window = windowHandle(); window && window->handle() && onX())
        window->destroy();
    setGeometry(QRect(m_sent, size()));
    m_checkPlacement = true;
    m_placementClock.start();
}

void TForm::CheckPlacement()
{
    const std::optional<QPoint> real = serverPosition(this);
    // Under some managers a window transient for another lands where the
    // manager puts it: that place stands.
    const QWindow *owner = windowHandle()->transientParent();
    if (!real || *real == m_place || (owner && owner->isVisible())) {
        m_checkPlacement = false;
        return;
    }
    // A manager may map a window before it places its frame (weston's does,
    // once the compositor has placed it): until the window stands a frame's
    // width from where it was asked, it is not placed yet.
    const QPoint offset = *real - m_sent;
    if (qAbs(offset.x()) > largestFrame || qAbs(offset.y()) > largestFrame) {
        if (m_placementClock.hasExpired(placingTime))
            m_checkPlacement = false;
        else
            QTimer::singleShot(20, this, [this] {
                if (m_checkPlacement && isVisible())
                    CheckPlacement();
            });
        return;
    }
    m_checkPlacement = false;
    if (!m_replaced) {
        m_replaced = true;
        placementOffset = offset;
        m_pending = true;
        m_pendingClock.start();
        // Not at once: weston 14 never shows the new window when the old one
        // goes before its first picture is on the screen, and nothing an X
        // client sees tells when that is (it has the keys before).
        const QRect landed(*real, size());
        const qint64 showing = m_placementClock.msecsSinceReference();
        QTimer::singleShot(firstPictureTime, this, [this, landed, showing] {
            if (isVisible() && m_placementClock.msecsSinceReference() == showing)
                QueueRemap(landed);
        });
    }
}

void TForm::QueueRemap(const QRect &was)
{
    if (m_remapQueued)
        return;
    m_remapQueued = true;
    m_remapFrom = was;
    m_remapLevel = QThread::currentThread()->loopLevel();
    // Later, when the handler that moved the window has returned.
    QMetaObject::invokeMethod(this, &TForm::RemapQueued, Qt::QueuedConnection);
}

void TForm::RemapQueued()
{
    // A handler that serves events meanwhile, as a print does, has not
    // returned while a loop inside it runs: what it changed for the time
    // being (a window 2000 pixels high) is not yet undone.
    if (QThread::currentThread()->loopLevel() > m_remapLevel) {
        QTimer::singleShot(50, this, &TForm::RemapQueued);
        return;
    }
    m_remapQueued = false;
    Remap();
}

void TForm::Remap()
{
    if (!isVisible())
        return;
    // Only for what still stands when the handler is done: a window grown
    // for a moment (to print it) and back stays as it is.
    if (onWayland()) {
        // No client learns where its windows are (Qt has each at 0, 0): one
        // that grew stays where the compositor has it while it fits on the
        // screen, and only one now larger is placed anew, as best it can be.
        const bool grown = width() > m_remapFrom.width() || height() > m_remapFrom.height();
        const QSize room = screen() ? screen()->availableGeometry().size() : QSize();
        const QSize outer = frameGeometry().size();
        if (!grown || (outer.width() <= room.width() && outer.height() <= room.height()))
            return;
    } else if (serverPosition(this) == m_place) {
        return;
    }
    QPointer<QWidget> focus = focusWidget();
    QWidget::setVisible(false);
    // A new native window: weston's manager would take the old one's place
    // for it.
    if (QWindow *window = windowHandle())
        window->destroy();
    WatchPlacement();
    create();
    askForNormalWindow(this);
    QWidget::setVisible(true);
    raise();
    activate(this);
    if (focus)
        focus->setFocus();
}

void TForm::setVisible(bool visible)
{
    // A window shown again comes back where it was last, also when the user
    // moved it.
    if (!visible && isVisible())
        m_place = ClientPosition();
    QWidget::setVisible(visible);
    // Its native window exists now, and the manager has yet to expose it.
    // Made no earlier: at start-up the splash would wait for the main window's.
    if (visible && windowHandle() && m_watched != windowHandle()) {
        m_watched = windowHandle();
        m_watched->installEventFilter(this);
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
}

TColorBtn *TForm::MnemonicButton(QChar letter) const
{
    // The first button in the control order wins a letter that several mark.
    for (TColorBtn *button : findChildren<TColorBtn *>()) {
        if (button->Mnemonic() == letter && button->isVisibleTo(this) && button->isEnabled())
            return button;
    }
    return nullptr;
}

void TForm::PressMnemonic(QChar letter)
{
    if (TColorBtn *button = MnemonicButton(letter))
        button->click();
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
    if (!isVisible()) {
        m_replaced = false;
        WatchPlacement();
    }
}

void TForm::Show()
{
    PrepareShow();
    show();
    raise();
    activate(this);
}

void TForm::ShowModalWindow()
{
    if (isVisible() || m_loop)
        throw Exception(QStringLiteral("Cannot make a visible window modal"));
    m_modalResult = mrNone;
    m_modalOwner = openingWindow(this);
    const QPointer<QWidget> &owner = m_modalOwner;
    // Transient for the window that opened it, rather than for Qt's hidden
    // leader window: a manager that places windows itself puts it over that
    // one, and keeps it above. Qt marks only dialogs so on X; a window that
    // nothing opened stays a plain one, transient for nothing.
    const Qt::WindowType type = owner ? Qt::Dialog : Qt::Window;
    if (windowType() != type) {
        const QRect client = geometry();
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | type);
        setGeometry(client);
    }
    PrepareShow();
    create();
    windowHandle()->setTransientParent(owner ? owner->windowHandle() : nullptr);
    setWindowModality(Qt::ApplicationModal);
    askForNormalWindow(this);
    show();
    raise();
    activate(this);
    m_modalShown = true;
}

int TForm::ShowModal()
{
    if (!m_modalShown || !isVisible() || m_loop)
        ShowModalWindow();
    m_modalShown = false;
    const QPointer<QWidget> owner = m_modalOwner;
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
        activate(back);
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

bool TForm::event(QEvent *event)
{
    // Where Qt draws the title bar itself (Wayland), it shows the window's
    // pointer there: the no-drop pointer is the client area's alone. Set once
    // Qt is done with the event, as it gives the window its own pointer back
    // after a child that had another.
    const QEvent::Type type = event->type();
    if (onWayland() && (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::Show)) {
        if (type != QEvent::Show)
            m_pointerInside = type == QEvent::Enter;
        if (m_pointerInside) {
            if (windowHandle())
                windowHandle()->setCursor(cursor());
        } else {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_pointerInside && windowHandle())
                        windowHandle()->setCursor(Qt::ArrowCursor);
                },
                Qt::QueuedConnection);
        }
    }
    return QWidget::event(event);
}

bool TForm::eventFilter(QObject *watched, QEvent *event)
{
    // Exposed: the window manager has framed and placed the window.
    if (watched == m_watched && event->type() == QEvent::Expose && m_checkPlacement && m_watched->isExposed())
        CheckPlacement();
    return QWidget::eventFilter(watched, event);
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

void TForm::keyPressEvent(QKeyEvent *event)
{
    // The window's keys are read here, after the controls had them, rather
    // than as shortcuts: Qt fires a shortcut before its accessibility bridge
    // has offered the key to a screen reader, which would then never see its
    // own commands (Orca's Insert+T would deal a reading) nor echo the key.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool plain = !(mods & ~Qt::ShiftModifier);
    if ((key == Qt::Key_Escape || key == Qt::Key_F1) && mods == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            Guarded([&] { key == Qt::Key_Escape ? PressCancel() : AskHelp(); });
        return;
    }
    // Letters are case-insensitive: Shift makes no difference.
    if (key >= Qt::Key_A && key <= Qt::Key_Z && !(mods & ~(Qt::ShiftModifier | Qt::AltModifier))) {
        const QChar letter(key);
        const bool alt = mods & Qt::AltModifier;
        if ((alt || m_mnemonicsWithoutAlt) && MnemonicButton(letter)) {
            if (!event->isAutoRepeat())
                Guarded([&] { PressMnemonic(letter); });
            return;
        }
    }
    const QString typed = event->text();
    if (typed.size() != 1 || !typed[0].isPrint() || event->isAutoRepeat() || !plain) {
        QWidget::keyPressEvent(event);
        return;
    }
    Guarded([&] { FormKeyPress(typed[0]); });
}
