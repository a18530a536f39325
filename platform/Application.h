#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class TForm;

// The program's errors. Handlers raise them and never catch them; the guard
// around every handler shows them in the standard error box.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message);
    QString Message() const;
};

// Screen-wide mouse pointers.
enum TCursor { crDefault, crArrow, crNoDrop, crHourGlass };

class TApplication {
public:
    // Until set, the program's name as the window system knows it.
    QString Title() const;
    void SetTitle(const QString &title);
    QString HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString &file) { m_helpFile = file; }
    TForm *MainForm() const { return m_mainForm; }
    void SetMainForm(TForm *form);

    // Ends the message loop with exit code 0, also when asked before it runs.
    void Terminate();
    bool Terminated() const { return m_terminated; }
    int Run();

    // The standard error box for the exception being handled.
    void HandleException();
    void ShowException(const QString &message);

    bool HelpCommand(unsigned command, unsigned long data);
    bool HelpContext(int context);

    // Test seam: where the error box goes instead of the screen.
    using ErrorBoxHook = std::function<void(const QString &caption, const QString &text)>;
    void SetErrorBoxHook(ErrorBoxHook hook) { m_errorHook = std::move(hook); }

private:
    QString m_title;
    QString m_helpFile;
    TForm *m_mainForm = nullptr;
    bool m_terminated = false;
    ErrorBoxHook m_errorHook;
};

extern TApplication *const Application;

// Sets up what every window relies on: the palette's button colours, the
// program icon and the quit rule. Call once after QApplication exists.
void InitApplication();

// Runs a handler so that nothing it raises escapes into Qt's event dispatch.
template <class F>
void Guarded(F &&handler) noexcept
{
    try {
        handler();
    } catch (...) {
        Application->HandleException();
    }
}

// Creates a window and runs its creation handler; an error there is shown and
// creation goes on, as the main window's start-up requires.
template <class F, class... Args>
std::unique_ptr<F> CreateForm(Args &&...args)
{
    auto form = std::make_unique<F>(std::forward<Args>(args)...);
    form->DoCreate();
    return form;
}

// The screen cursor: crHourGlass overrides every window's pointer, crDefault
// clears every override, whatever was set before.
void SetScreenCursor(TCursor cursor);
TCursor ScreenCursor();
