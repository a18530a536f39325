/*
 * Probes for a display by connecting to it and hanging up again, and ends the process without the
 * usual exit steps. The check tries X first and turns to Wayland only when X was not asked for,
 * has no DISPLAY or cannot be opened. Names that failed are gathered on the way, so that the one
 * message on stderr can list them.
 */
#include "platform/DisplayPlatform.h"

#include <QByteArrayList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_LEAK__)
#define OMENWICK_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define OMENWICK_LEAK_CHECK 1
#endif
#endif
#ifdef OMENWICK_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Fewer bits a pixel than this, and Qt paints nothing at all.
constexpr int LeastDepth = 15;

enum class Opened { Yes, No, FewColours };

// Writes the depth only when the screen exists, so the caller may read it after Yes or FewColours
// but not after No.
Opened openX(const QByteArray &display, int *depth)
{
    int number = 0;
    xcb_connection_t *c = xcb_connect(display.constData(), &number);
    Opened opened = Opened::No;
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for, and the object is released below in either case.
    if (!xcb_connection_has_error(c)) {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // The display name picks the screen: ":0.1" gives number 1, so the loop steps once. A
        // number past the last screen leaves rem at 0 and the answer at No.
        for (int i = 0; it.rem && i < number; ++i)
            xcb_screen_next(&it);
        if (it.rem) {
            *depth = it.data->root_depth;
            opened = *depth < LeastDepth ? Opened::FewColours : Opened::Yes;
        }
    }
    xcb_disconnect(c);
    return opened;
}

// Where libwayland would connect: WAYLAND_DISPLAY, wayland-0 by default, in
// the runtime folder unless it is a path.
QByteArray waylandName()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    return name.isEmpty() ? QByteArray("wayland-0") : name;
}

bool openWayland()
{
    // libwayland takes an already open descriptor from this variable before it looks at any name,
    // so there is no path to try.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true;
    QByteArray path = waylandName();
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + path;
    }
    sockaddr_un address{};
    // A path that fills sun_path is refused too: the copy below brings no terminator and relies on
    // a zero byte left from the initialisation.
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

} // namespace

bool DisplayUsable(const PlatformArguments &platform)
{
    const QByteArray chosen = platform.chosen();
    // A platform of the user's choosing that is neither X nor Wayland
    // (offscreen, say) needs no display.
    const bool x = chosen.isEmpty() || chosen.contains("xcb");
    const bool wayland = chosen.isEmpty() || chosen.contains("wayland");
    if (!x && !wayland)
        return true;
    const QByteArray display = qgetenv("DISPLAY");
    QByteArrayList tried;
    if (x && !display.isEmpty()) {
        int depth = 0;
        switch (openX(display, &depth)) {
        case Opened::Yes:
            return true;
        case Opened::FewColours:
            // At depth 8 this reports 32768 colours needed and 256 found; the long long shift
            // keeps depth 32 from overflowing an int.
            std::fprintf(stderr,
                         "Omenwick needs a display of at least %d bits a pixel (%d colours): the one at %s has %d bits "
                         "(%lld colours).\n",
                         LeastDepth, 1 << LeastDepth, display.constData(), depth, 1LL << depth);
            return false;
        case Opened::No:
            tried << display;
            break;
        }
    }
    if (wayland) {
        if (openWayland())
            return true;
        // The default wayland-0 is named only if no X display failed before it.
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || tried.isEmpty())
            tried << waylandName();
    }
    if (tried.isEmpty())
        std::fputs("Omenwick needs a graphical display: none could be opened, as DISPLAY is not set.\n", stderr);
    else if (display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        std::fputs("Omenwick needs a graphical display: none could be opened, as neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set.\n",
                   stderr);
    else
        std::fprintf(stderr, "Omenwick needs a graphical display: none could be opened at %s.\n",
                     tried.join(" nor at ").constData());
    return false;
}

void LeaveWithoutPlatformTeardown(int status)
{
    // _Exit flushes no stdio buffers and runs no exit handlers or static destructors, so pending
    // output must be written here.
    std::fflush(nullptr);
#ifdef OMENWICK_LEAK_CHECK
    // Ends the process with the sanitizer's status if it finds any.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}
