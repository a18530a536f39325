#pragma once

#include <QElapsedTimer>
#include <QKeySequence>
#include <QMargins>
#include <QPointer>
#include <QWidget>

class QEventLoop;
class TColorBtn;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsSizeable, bsNone };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };
enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };

// Help context numbers of controls are kept on the widget itself, so F1 can
// walk from the focused control up to its window.
void SetHelpContext(QWidget *control, int context);
int HelpContextOf(const QWidget *control);

// A window of the program. Sizes and positions are those of the outer frame,
// title bar included, measured with the design's own frame (4 pixels each
// side, 23 at the top) whatever the window manager draws, so every client area
// has exactly the size the design was made for. On X, Left and Top are where
// the server has the client area, less that frame, and placing a window puts
// its client area there, whatever frame the manager draws and however it
// reads a position. Wayland lets no program place its windows: there they are
// Qt's own coordinates of the window, and its compositor places it.
class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget *owner = nullptr);
    ~TForm() override;
    Q_DISABLE_COPY_MOVE(TForm)

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientSize(int width, int height);
    QMargins Frame() const;

    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    // The boxes of the title bar, TBorderIcon flags; the system menu brings
    // the close box.
    void SetBorderIcons(int icons);
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &caption) { setWindowTitle(caption); }
    void SetColor(const QColor &color);
    int HelpContext() const { return HelpContextOf(this); }
    void SetHelpContext(int context) { ::SetHelpContext(this, context); }

    // Escape presses this button.
    void SetCancelButton(TColorBtn *button) { m_cancelButton = button; }
    TColorBtn *CancelButton() const { return m_cancelButton; }
    // In the main window a mnemonic letter works without Alt too.
    void SetMnemonicsWithoutAlt(bool on);

    // Runs the creation handler; an error there is shown, not raised.
    void DoCreate();
    // Runs the show handler (its errors reach the caller), centres the window
    // the first time, and shows it.
    void Show();
    // As Show, then runs a nested loop until the window's modal run ends.
    // The main window takes no input meanwhile. Returns the modal result.
    int ShowModal();
    // The first half of ShowModal: the window up, modal, and its loop not
    // yet run; ShowModal then runs it.
    void ShowModalWindow();
    bool Modal() const { return m_loop != nullptr; }
    // A request to close: it goes through the close query.
    void Close();
    int ModalResult() const { return m_modalResult; }
    // A non-zero result ends a modal run, if the close query agrees.
    void SetModalResult(int result);

    // The button that a mnemonic letter presses now: the first in the control
    // order that marks it and can be pressed.
    TColorBtn *MnemonicButton(QChar letter) const;

    void setVisible(bool visible) override;

protected:
    virtual void FormCreate() {}
    virtual void FormShow() {}
    virtual void FormCloseQuery(bool &canClose) { canClose = true; }
    virtual void FormClose(TCloseAction &action) { Q_UNUSED(action) }
    virtual void FormResize() {}
    // A key that types a character, where no control took it: key is the
    // character typed. Keys with Ctrl, Alt or Meta, and a key held down so
    // that it repeats, come not here.
    virtual void FormKeyPress(QChar key) { Q_UNUSED(key) }

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPoint ClientPosition() const;
    void Place(const QRect &client);
    void WatchPlacement();
    void CheckPlacement();
    void QueueRemap(const QRect &was);
    void RemapQueued();
    void Remap();
    bool CloseAllowed(TCloseAction &action);
    void PrepareShow();
    void PressMnemonic(QChar letter);
    void PressCancel();
    void AskHelp();

    TFormBorderStyle m_borderStyle = bsSizeable;
    TColorBtn *m_cancelButton = nullptr;
    bool m_centred = false;
    bool m_mnemonicsWithoutAlt = false;
    int m_modalResult = mrNone;
    QEventLoop *m_loop = nullptr;
    QPointer<QWidget> m_modalOwner;
    bool m_modalShown = false;
    QSize m_lastResized;
    // The client area's place as last asked for, on the screen; on X, what
    // the manager is asked for differs by what it adds (placementOffset).
    QPoint m_place;
    QPoint m_sent;
    QPointer<QWindow> m_watched;
    bool m_checkPlacement = false; // shown, not yet seen where it landed
    bool m_replaced = false;       // mapped anew once already for this showing
    bool m_remapQueued = false;
    int m_remapLevel = 0; // the event loops running when the change queued it
    bool m_pointerInside = false;
    QRect m_remapFrom; // the client area when the first change queued a new mapping
    mutable bool m_pending = false; // a move asked for, not yet seen done
    mutable QElapsedTimer m_pendingClock;
    QElapsedTimer m_placementClock;
};
