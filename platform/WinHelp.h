#pragma once

#include <QString>
#include <functional>

class QWidget;

// Commands of the help viewer, numbered as the old help engine numbered them.
inline constexpr unsigned HELP_CONTEXT = 1;
inline constexpr unsigned HELP_QUIT = 2;
inline constexpr unsigned HELP_CONTENTS = 3;

// Hands one request to the help viewer program. HELP_CONTEXT takes a context
// number as data (0, the number of a window that has none, asks nothing),
// HELP_CONTENTS takes 0. The request goes out on a thread of
// its own, so no window waits on the viewer; the result is only whether the
// request was one to send. When no viewer can be started, or one fails
// later, the standard error box says so, one box at a time. A viewer that
// does not answer within a few seconds hangs: the box says "The help viewer
// is not answering." once, and the next request starts a fresh viewer in its
// place.
bool WinHelp(QWidget *owner, const QString &helpFile, unsigned command, unsigned long data);

// Test seam: while a hook is set, requests go to it instead of the viewer.
using WinHelpHook = std::function<bool(QWidget *owner, const QString &helpFile, unsigned command, unsigned long data)>;
void SetWinHelpHook(WinHelpHook hook);

// Test seam: the viewer program to start; empty (the default) for the one
// beside the program, else the first on PATH. Drops the request under way
// and the one waiting, so a test starts with none.
void SetWinHelpViewer(const QString &program);
