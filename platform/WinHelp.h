#pragma once

#include <QString>
#include <functional>

class QWidget;

// Commands of the help viewer, numbered as the old help engine numbered them.
inline constexpr unsigned HELP_CONTEXT = 1;
inline constexpr unsigned HELP_QUIT = 2;
inline constexpr unsigned HELP_CONTENTS = 3;

// Hands one request to the help viewer program. HELP_CONTEXT takes a context
// number as data, HELP_CONTENTS takes 0. Returns false when no viewer could be
// reached; callers ignore it, as the viewer reports its own failures.
bool WinHelp(QWidget *owner, const QString &helpFile, unsigned command, unsigned long data);

// Test seam: while a hook is set, requests go to it instead of the viewer.
using WinHelpHook = std::function<bool(QWidget *owner, const QString &helpFile, unsigned command, unsigned long data)>;
void SetWinHelpHook(WinHelpHook hook);
