#pragma once

#include "platform/Controls.h"
#include "platform/Forms.h"

// The borderless maroon start-up window; it names the help file and closes
// itself when its timer fires.
class TSplashForm : public TForm {
    Q_OBJECT

public:
    explicit TSplashForm(QWidget *owner = nullptr);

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
    bool m_timerCloses = false; // only its own timer closes it
};
