#pragma once

// What the program and the help viewer ask of the X server themselves, on
// the connection Qt has open.

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// The application's X connection; none on another display platform.
inline xcb_connection_t *AppXcbConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !qGuiApp)
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// An X atom by its name; none when the server gave no answer.
inline xcb_atom_t InternAtom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// A property's 32-bit values, at most `most` of them; none when the window
// has no such property of that type.
inline std::vector<std::uint32_t> Property32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property,
                                             xcb_atom_t type, std::uint32_t most)
{
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, most), nullptr);
    std::vector<std::uint32_t> values;
    if (r && r->type == type && r->format == 32) {
        const auto *v = static_cast<const std::uint32_t *>(xcb_get_property_value(r));
        values.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return values;
}
