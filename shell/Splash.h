#pragma once

#include "platform/Controls.h"
#include "platform/Forms.h"

// The borderless maroon start-up window; it names the help file and closes
// itself when its timer fires.
class TSplashForm : public TForm {
    Q_OBJECT

public:
    explicit TSplashForm(QWidget *owner = nullptr);
    ~TSplashForm() override;

    // Start-up puts the splash's bare window on the screen before anything
    // else is made, as a plain Qt window shows at once; Create then makes its
    // controls on it (or a whole new splash when none was put up).
    static void ShowWindowFirst();
    static TSplashForm *Create(QWidget *owner);

    TPanel *Panel1;
    TLabel *Label1;
    TLabel *Label2;
    TTimer *Timer1;

    void Timer1Timer(QObject *sender);
    // Names the program's help file; the timer does, and start-up makes sure.
    static void NameHelpFile();

protected:
    void FormCreate() override;
    void FormCloseQuery(bool &canClose) override;
    void FormClose(TCloseAction &action) override;

private:
    struct WindowOnly {};
    TSplashForm(QWidget *owner, WindowOnly);
    void MakeControls();

    static TSplashForm *s_early;
    bool m_timerCloses = false; // only its own timer closes it
};
