// Thousands of random but seeded events to every window of the program and
// across them: clicks anywhere, keys, close requests, resizes and prints, with
// what must always hold checked after each one. A fault names its seed;
// OMENWICK_MONKEY_SEED (with OMENWICK_MONKEY_FOCUS and OMENWICK_MONKEY_EVENTS)
// replays it alone, OMENWICK_MONKEY_TRACE=1 lists every event on the way.

#include "Monkey.h"

#include "platform/Application.h"
#include "platform/Random.h"
#include "shell/Cardunit.h"
#include "shell/Globals.h"

#include "../PrivateCups.h"
#include "../e2e/FreezeWatch.h"
#include "../ReadingFixture.h"

#include <QElapsedTimer>

class tst_Monkey : public QObject {
    Q_OBJECT

    // An event loop that stops for 2 s leaves every thread's stack in the output.
    std::unique_ptr<EventLoopWatch> watch;

    ReadingTestBench bench;
    std::unique_ptr<PrivateCups> cups;
    // The print settings without a scheduler, as the suite's environment has them.
    QHash<QByteArray, QByteArray> noPrinter;

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void run_data();
    void run();
};

namespace {
const char *const printEnvironment[] = {"CUPS_SERVER", "CUPS_SERVERROOT", "HOME", "LPDEST", "PRINTER"};

QtMessageHandler qtHandler = nullptr;

// The offscreen platform says so at every raise and grab; thousands of those
// would hide the rest.
void withoutPlatformNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support ")))
        return;
    qtHandler(type, context, message);
}

// An odd seed prints through a scheduler with a PDF printer, an even one
// finds no printer at all.
bool printsFor(uint seed)
{
    return seed % 2 == 1;
}
}

void tst_Monkey::initTestCase()
{
    qtHandler = qInstallMessageHandler(withoutPlatformNotes);
    watch = std::make_unique<EventLoopWatch>();
    for (const char *name : printEnvironment)
        if (qEnvironmentVariableIsSet(name))
            noPrinter.insert(name, qgetenv(name));
    bench.setUp();
    // The error box itself comes up: the monkey has to get rid of it.
    Application->SetErrorBoxHook({});
    Application->SetMainForm(bench.form1.get());
}

void tst_Monkey::cleanup()
{
    FixRandomSeed(std::nullopt);
    for (const char *name : printEnvironment) {
        if (noPrinter.contains(name))
            qputenv(name, noPrinter.value(name));
        else
            qunsetenv(name);
    }
    bench.verifyClean(CardForm);
    QVERIFY(!dominoes && !DiceForm);
}

void tst_Monkey::cleanupTestCase()
{
    Application->SetMainForm(nullptr);
    bench.tearDown();
    cups.reset();
    watch.reset();
    qInstallMessageHandler(qtHandler);
}

void tst_Monkey::run_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<uint>("seed");
    QTest::addColumn<int>("events");

#if defined(__SANITIZE_ADDRESS__)
    // Some twenty times slower under the sanitizers.
    const int eventsEach = 1000;
#else
    const int eventsEach = 10000;
#endif
    const int events = qEnvironmentVariableIsSet("OMENWICK_MONKEY_EVENTS")
        ? qEnvironmentVariableIntValue("OMENWICK_MONKEY_EVENTS")
        : eventsEach;
    if (qEnvironmentVariableIsSet("OMENWICK_MONKEY_SEED")) {
        const uint seed = qgetenv("OMENWICK_MONKEY_SEED").toUInt();
        const QString focus = qEnvironmentVariableIsSet("OMENWICK_MONKEY_FOCUS")
            ? qEnvironmentVariable("OMENWICK_MONKEY_FOCUS")
            : QStringLiteral("mixed");
        QTest::addRow("%s, seed %u", qPrintable(focus), seed) << focus << seed << events;
        return;
    }
    // Each window with a printer and without one.
    const QList<QPair<const char *, uint>> rows = {
        {"main", 4409},     {"main", 2210},     {"one-card", 7112}, {"one-card", 3871}, {"three-card", 1301},
        {"three-card", 8064}, {"dominoes", 5526}, {"dominoes", 1795}, {"dice", 2683},     {"dice", 6432},
        {"about", 9018},    {"about", 5147},    {"mixed", 3347},    {"mixed", 6150},
    };
    for (const auto &[focus, seed] : rows)
        QTest::addRow("%s, seed %u, %s", focus, seed, printsFor(seed) ? "printer" : "no printer")
            << QString::fromLatin1(focus) << seed << events;
}

void tst_Monkey::run()
{
    QFETCH(QString, focus);
    QFETCH(uint, seed);
    QFETCH(int, events);
    MonkeyFocus where;
    QVERIFY2(FocusFromName(focus, &where), qPrintable(focus));

    const bool printer = printsFor(seed);
    if (printer) {
        if (!cups)
            cups = std::make_unique<PrivateCups>(QList<PrintQueue>{{QStringLiteral("PDF")}});
        QVERIFY2(cups->ok(), qPrintable(cups->error()));
        cups->usePrivately();
    }

    QElapsedTimer clock;
    clock.start();
    Monkey monkey(bench, seed, where, events, printer);
    const QString fault = monkey.run();
    const MonkeyTally &t = monkey.tally();
    qInfo("seed %u, focus %s, %s: %d events, %d ticks, %d readings, %d boxes, %d prints, %d ways out, %lld ms", seed,
          qPrintable(focus), printer ? "printer" : "no printer", t.events, t.ticks, t.readings, t.boxes, t.prints,
          t.waysOut, clock.elapsed());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_MAIN(tst_Monkey)
#include "tst_monkey.moc"
