/*
 * Reads a top-level window as the X server holds it right now, over a connection of its own, so
 * the reading never waits on Qt's event handling. It gets the window's size, moves its origin into
 * root coordinates, then reads the window manager's frame extents and state properties. Any failed
 * request returns what has been filled so far, with the flags left false.
 */
#include "managed_frame.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace q58::display_test {

namespace {

// xcb hands back its replies in memory from malloc, so they are freed with std::free.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// The test's own connection to the server (DISPLAY): an observer beside the program, whose
// requests leave Qt's connection and its reading of events alone.
xcb_connection_t* observer() {
    // Connected once per process and kept; if that connection failed, every later call returns
    // nullptr.
    static xcb_connection_t* const c = xcb_connect(nullptr, nullptr);
    return xcb_connection_has_error(c) ? nullptr : c;
}

// With only_if_exists 0 the atom is made if absent; a failed request gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Owned<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

ManagedFrame managed_frame(const QWidget& window) {
    ManagedFrame f;
    xcb_connection_t* c = observer();
    if (!c || !window.testAttribute(Qt::WA_WState_Created)) return f;
    const auto id = static_cast<xcb_window_t>(window.internalWinId());

    Owned<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr), &std::free);
    if (!geometry) return f;
    // The geometry reply's x and y are relative to the parent, which may be the manager's frame,
    // so the origin is translated to the root.
    Owned<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!at) return f;
    f.client = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);

    Owned<xcb_get_property_reply_t> extents(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &std::free);
    if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
        // left, right, top, bottom
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
        // The property holds left, right, top, bottom, but QMargins takes left, top, right,
        // bottom, hence v[2] before v[1].
        f.extents =
            QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
        f.framed = true;
    }

    Owned<xcb_get_property_reply_t> state(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32), nullptr),
        &std::free);
    if (state && state->format == 32) {
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(state.get()));
        // The length is in bytes, so dividing by 4 gives the count of 32-bit atoms.
        const int n = xcb_get_property_value_length(state.get()) / 4;
        const xcb_atom_t vert = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
        const xcb_atom_t horz = atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
        bool v_max = false, h_max = false;
        for (int i = 0; i < n; ++i) {
            v_max = v_max || v[i] == vert;
            h_max = h_max || v[i] == horz;
        }
        // A window maximised in one direction only reads as not maximised.
        f.maximised = v_max && h_max;
    }
    return f;
}

}  // namespace q58::display_test
