// Heap benchmark: the live heap (glibc's mallinfo2, bytes in use) over many
// readings of each kind, opened from the main window with clicks as a user
// opens them, each drawn to the end and left through Exit. A heap that keeps
// what a closed reading used grows with every reading; a flat one settles
// after the first few.
//
//   omenwick_heap_bench [--readings N] [--dice N] [--settle N] [--verbose]

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/WinHelp.h"
#include "readings/cards/Threecrd.h"
#include "readings/dice/Dice.h"
#include "readings/dominoes/Domunit.h"
#include "shell/Cardunit.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <set>
#include <string>
#include <type_traits>

namespace {

void clickAt(TForm *form, QWidget *control)
{
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, control->mapTo(form, control->rect().center()));
}

// What is left to be deleted or delivered once a reading is over.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Bytes in use, once the freed chunks that wait in the allocator's fast
// bins have been merged back: those count as in use until then.
std::size_t liveHeap()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// The reading window that is up and active; nothing until then.
template <class F>
F *activeReading()
{
    auto *form = qobject_cast<F *>(QApplication::activeModalWidget());
    return form && form->isVisible() && form->windowHandle() && form->windowHandle()->isExposed() ? form : nullptr;
}

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The faces shown so far, of cards (1..52) and tiles (101..128): the
// program keeps one pixmap of each once shown.
std::set<int> facesShown;

// Draws every piece from the deck, then leaves through Exit.
template <class F>
bool readDeck(int pieces)
{
    F *form = nullptr;
    if (!waitUntil([&] { return (form = activeReading<F>()) != nullptr; }, 10000))
        return false;
    for (int i = 0; i < pieces; ++i) {
        if constexpr (std::is_same_v<F, TCardForm>)
            clickAt(form, form->CardDeck);
        else
            clickAt(form, form->Deck);
    }
    if constexpr (std::is_same_v<F, TCardForm>) {
        for (int n = 1; n <= 52; ++n)
            if (form->CardUsed[std::size_t(n)])
                facesShown.insert(n);
    } else {
        for (int n = 1; n <= 28; ++n)
            if (form->TileUsed[std::size_t(n)])
                facesShown.insert(100 + n);
    }
    clickAt(form, form->CancelBtn);
    return true;
}

bool readDice()
{
    TDiceForm *form = nullptr;
    if (!waitUntil([&] { return (form = activeReading<TDiceForm>()) != nullptr; }, 10000))
        return false;
    // The throw as it is, but with its 29 ticks 1 ms apart.
    form->Timer1->SetInterval(1);
    clickAt(form, form->DiceClick);
    if (!waitUntil([form] { return !form->Timer1->Enabled(); }, 10000))
        return false;
    clickAt(form, form->CancelBtn);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    int readings = 1000, dice = 1000, settleAfter = 50;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const auto number = [&](int &n) {
            if (i + 1 < argc)
                n = std::atoi(argv[++i]);
        };
        if (!std::strcmp(argv[i], "--readings"))
            number(readings);
        else if (!std::strcmp(argv[i], "--dice"))
            number(dice);
        else if (!std::strcmp(argv[i], "--settle"))
            number(settleAfter);
        else if (!std::strcmp(argv[i], "--verbose"))
            verbose = true;
        else {
            std::fprintf(stderr, "usage: %s [--readings N] [--dice N] [--settle N] [--verbose]\n", argv[0]);
            return 2;
        }
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Omenwick"));
    InitApplication();
    QStringList errors;
    Application->SetErrorBoxHook([&errors](const QString &, const QString &text) { errors << text; });
    SetWinHelpHook([](QWidget *, const QString &, unsigned, unsigned long) { return true; });
    auto form1 = CreateForm<TForm1>();
    Application->SetMainForm(form1.get());
    form1->Show();
    if (!QTest::qWaitForWindowExposed(form1.get())) {
        std::fprintf(stderr, "the main window did not show\n");
        return 1;
    }
    std::printf("platform %s; live heap (mallinfo2 uordblks, kB) after the first %d and %d readings of a kind and "
                "after the last\n",
                qPrintable(QGuiApplication::platformName()), settleAfter, 2 * settleAfter);

    struct Run {
        const char *name;
        QWidget *button;
        int count;
        std::function<bool()> read;
    };
    const Run runs[] = {
        {"three-card", form1->ThreeCardBtn, readings, [] { return readDeck<TCardForm>(3); }},
        {"one-card", form1->OneCardBtn, readings, [] { return readDeck<TCardForm>(1); }},
        {"domino", form1->DominoBtn, readings, [] { return readDeck<Tdominoes>(3); }},
        {"dice", form1->DiceBtn, dice, readDice},
    };
    std::printf("%-12s %9s %11s %11s %11s %11s %11s %6s\n", "reading", "readings", "after 50", "after 100", "last kB",
                "growth kB", "since 100", "faces");
    bool allFlat = true;
    for (const Run &run : runs) {
        if (run.count <= settleAfter)
            continue;
        std::size_t settled = 0, later = 0;
        std::size_t facesBefore = facesShown.size(), facesSettled = 0;
        for (int i = 1; i <= run.count; ++i) {
            bool done = false;
            // The reading runs modal, inside the click that opens it.
            QTimer::singleShot(0, [&] { done = run.read(); });
            clickAt(form1.get(), run.button);
            settle();
            if (!done || !errors.isEmpty()) {
                std::fprintf(stderr, "%s reading %d failed%s%s\n", run.name, i, errors.isEmpty() ? "" : ": ",
                             qPrintable(errors.join(QStringLiteral("; "))));
                return 1;
            }
            if (i == settleAfter) {
                settled = liveHeap();
                facesSettled = facesShown.size();
            }
            if (i == 2 * settleAfter)
                later = liveHeap();
            if (verbose && i % 100 == 0)
                std::printf("  %s %d: %.1f kB\n", run.name, i, liveHeap() / 1024.0);
        }
        const std::size_t last = liveHeap();
        const double growth = (double(last) - double(settled)) / 1024.0;
        allFlat = allFlat && growth <= 100;
        // faces: first shown after the first readings, of all this kind showed.
        std::printf("%-12s %9d %11.1f %11.1f %11.1f %+11.1f %+11.1f %3zu/%zu\n", run.name, run.count, settled / 1024.0,
                    later / 1024.0, last / 1024.0, growth, (double(last) - double(later)) / 1024.0,
                    facesShown.size() - facesSettled, facesShown.size() - facesBefore);
        std::fflush(stdout);
    }
    // The program keeps one pixmap of each picture once shown (52 cards, 28
    // tiles, 6 dice): until a kind has shown all of its own, its level rises.
    std::printf("target: within 100 kB of the level after the first %d: %s\n", settleAfter, allFlat ? "met" : "NOT met");
    std::fflush(stdout);
    // Without tearing down: under a heap profiler, what a run leaves is
    // what it holds at its end.
    if (std::getenv("OMENWICK_HEAP_BENCH_NO_TEARDOWN"))
        std::_Exit(0);
    Application->SetMainForm(nullptr);
    return 0;
}
