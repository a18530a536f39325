/*
 * Shows the start-up splash in two stages: first a bare maroon window, later its panel, labels and
 * timer. ShowWindowFirst parks the bare window in s_early, and Create takes it over, or makes a
 * whole new splash if none waits. The timer then names the help file and closes the window, which
 * refuses close requests until that moment.
 */
#include "shell/Splash.h"

#include "platform/Application.h"

namespace {
const QColor maroon(128, 0, 0);
}

TSplashForm *TSplashForm::s_early = nullptr;

TSplashForm::TSplashForm(QWidget *owner)
    : TSplashForm(owner, WindowOnly{})
{
    // The delegated constructor has finished by now, so a throw here still runs the destructor.
    MakeControls();
}

TSplashForm::TSplashForm(QWidget *owner, WindowOnly)
    : TForm(owner)
{
    setObjectName(QStringLiteral("SplashForm"));
    SetBorderStyle(bsNone);
    SetClientSize(324, 133);
    SetColor(maroon);
}

void TSplashForm::ShowWindowFirst()
{
    if (s_early)
        return;
    auto *splash = new TSplashForm(nullptr, WindowOnly{});
    try {
        splash->ShowModalWindow();
    } catch (...) {
        delete splash;
        throw;
    }
    // Stored only once the window is up, so a failed show leaves no dangling pointer.
    s_early = splash;
}

TSplashForm *TSplashForm::Create(QWidget *owner)
{
    if (!s_early)
        return new TSplashForm(owner);
    TSplashForm *splash = s_early;
    // Ownership passes to the caller from here; the owner argument goes unused on this path.
    s_early = nullptr;
    try {
        splash->MakeControls();
    } catch (...) {
        delete splash;
        throw;
    }
    return splash;
}

TSplashForm::~TSplashForm()
{
    if (s_early == this)
        s_early = nullptr;
}

void TSplashForm::MakeControls()
{
    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 324, 133);
    Panel1->SetColor(maroon);
    Panel1->SetBevelOuter(TPanel::bvRaised);
    Panel1->SetBevelWidth(3);
    Panel1->SetBorderWidth(3);

    const auto label = [this](const char *name, const QRect &r, int pixels) {
        auto *l = new TLabel(Panel1);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(r);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setFont(ArialFont(pixels, true));
        l->SetFontColor(Qt::white);
        l->SetTransparent(true);
        l->setCursor(NoDropCursor());
        return l;
    };
    // Bevel 3 and border 3 take 6 pixels on each side, leaving 324 - 12 = 312 for the text.
    Label1 = label("Label1", QRect(6, 14, 312, 22), 19);
    Label1->SetCaption(QStringLiteral("Omenwick"));
    Label2 = label("Label2", QRect(6, 41, 312, 16), 13);

    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetInterval(1500);
    Timer1->OnTimer = [this](QObject *sender) { Timer1Timer(sender); };
    // The 1500 ms count from here, not from when the bare window came up.
    Timer1->SetEnabled(true);
    // Made on a window already up: children need showing of their own.
    if (isVisible())
        Panel1->show();
}

// Label2 is made by MakeControls, so that must have run before this.
void TSplashForm::FormCreate()
{
    Label2->SetCaption(QStringLiteral("Version " OMENWICK_VERSION));
}

void TSplashForm::Timer1Timer(QObject *)
{
    // Stopped first, so it fires once whatever follows.
    Timer1->SetEnabled(false);
    NameHelpFile();
    // Set before Close, because FormCloseQuery reads it and would otherwise refuse.
    m_timerCloses = true;
    Close();
}

void TSplashForm::NameHelpFile()
{
    Application->SetHelpFile(QStringLiteral("OMENWICK.HLP"));
}

void TSplashForm::FormCloseQuery(bool &canClose)
{
    // It has no close box, but a window manager can still ask (Alt+F4).
    canClose = m_timerCloses;
}

void TSplashForm::FormClose(TCloseAction &action)
{
    action = caFree;
}
