/*
 * Reads a top-level window's state straight from the X server over Qt's own xcb connection,
 * instead of from what Qt has cached. read_managed_window sends its geometry, tree and property
 * requests before waiting on any reply. It then finds the window's origin on the root window and
 * checks the root's supporting-manager property to learn whether a window manager runs. The frame
 * comes from the announced extents when they are set. It is empty with no manager, and otherwise
 * comes from Qt's measured frame margins scaled to server pixels. Atoms are interned once per
 * connection and kept in statics.
 */
#include "foundations/ui/managed_window.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace q58::foundations::ui {

namespace {

// Deleter for replies and errors from xcb, which are allocated with malloc and must be released
// with free.
struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Waits for a reply; an error (the window is gone) is dropped here rather than left to Qt's
// event handling, which would log it.
template <class Reply, class Cookie>
Owned<Reply> reply(xcb_connection_t* c, Cookie cookie,
                   Reply* (*wait)(xcb_connection_t*, Cookie, xcb_generic_error_t**)) {
    xcb_generic_error_t* error = nullptr;
    Owned<Reply> r(wait(c, cookie, &error));
    // The error, if any, belongs to the caller; freeing null when there was none does nothing.
    std::free(error);
    return r;
}

enum Atom { kWmCheck, kFrameExtents, kWmState, kMaxVert, kMaxHorz, kFullScreen, kAtoms };

// Interns all the atoms once and keeps them for that connection; a call with another connection
// interns them again. All requests are sent before the first wait, so they share one round trip.
const std::array<xcb_atom_t, kAtoms>& atoms(xcb_connection_t* c) {
    static xcb_connection_t* interned_for = nullptr;
    static std::array<xcb_atom_t, kAtoms> atoms{};
    if (interned_for == c) return atoms;
    static const char* const names[kAtoms] = {
        "_NET_SUPPORTING_WM_CHECK",     "_NET_FRAME_EXTENTS",           "_NET_WM_STATE",
        "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN"};
    std::array<xcb_intern_atom_cookie_t, kAtoms> cookies{};
    for (int i = 0; i < kAtoms; ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    for (int i = 0; i < kAtoms; ++i) {
        const auto r = reply(c, cookies[i], &xcb_intern_atom_reply);
        // An atom the server did not intern becomes XCB_ATOM_NONE, which no state or property of
        // interest will match.
        atoms[i] = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    interned_for = c;
    return atoms;
}

xcb_get_property_cookie_t ask_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
    // The length counts 32-bit units from offset 0, and the property is not deleted; 32 units
    // covers the four extents and the state list.
    return xcb_get_property(c, 0, w, name, type, 0, 32);
}

// The property's 32-bit values; empty when it is not set.
template <class Value>
std::vector<Value> values(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    const auto r = reply(c, cookie, &xcb_get_property_reply);
    // A missing property or one of another format gives an empty list, so the size and membership
    // checks below fail rather than read values of the wrong width.
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const Value*>(xcb_get_property_value(r.get()));
    // The value length is in bytes; four 32-bit extents give 16 bytes, hence 4 values.
    return std::vector<Value>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

}  // namespace

std::optional<ManagedWindow> read_managed_window(const QWidget& window) {
    // A window without a native counterpart has no id to ask the server about.
    if (!window.isWindow() || !window.testAttribute(Qt::WA_WState_Created) || !qGuiApp) return {};
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return {};
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    const auto& atom = atoms(c);

    // All four requests go out before the first wait, so their replies come back together.
    const auto geometry_cookie = xcb_get_geometry(c, id);
    const auto tree_cookie = xcb_query_tree(c, id);
    const auto extents_cookie = ask_property(c, id, atom[kFrameExtents], XCB_ATOM_CARDINAL);
    const auto state_cookie = ask_property(c, id, atom[kWmState], XCB_ATOM_ATOM);
    const auto geometry = reply(c, geometry_cookie, &xcb_get_geometry_reply);
    const auto tree = reply(c, tree_cookie, &xcb_query_tree_reply);
    const auto extents = values<uint32_t>(c, extents_cookie);
    const auto states = values<xcb_atom_t>(c, state_cookie);
    // A missing geometry or tree reply means the server no longer has the window.
    if (!geometry || !tree) return {};
    // The geometry is relative to the parent, which is the frame once the window is reparented;
    // translating (0, 0) to the root gives the client's position on the screen.
    const auto at = reply(c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), &xcb_translate_coordinates_reply);
    if (!at) return {};
    // The root names a check window only while a manager that follows the standard runs.
    const bool window_manager =
        !values<xcb_window_t>(c, ask_property(c, geometry->root, atom[kWmCheck], XCB_ATOM_WINDOW)).empty();

    ManagedWindow m;
    m.client = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    const auto has = [&](Atom a) { return std::find(states.begin(), states.end(), atom[a]) != states.end(); };
    // Maximised in one direction only counts as not maximised.
    m.maximised = has(kMaxVert) && has(kMaxHorz);
    m.full_screen = has(kFullScreen);
    // The extents come as left, right, top, bottom, while QMargins takes left, top, right, bottom,
    // hence the reordering.
    if (extents.size() == 4) {
        // left, right, top, bottom
        m.frame = QMargins(static_cast<int>(extents[0]), static_cast<int>(extents[2]), static_cast<int>(extents[1]),
                           static_cast<int>(extents[3]));
    } else if (!window_manager) {
        // A set but null frame, unlike an absent one, says that nothing will ever frame the
        // window.
        m.frame = QMargins();
    } else if (tree->parent != geometry->root) {
        // A manager that frames windows without announcing the extents: Qt measures the frame it
        // put the window in.
        if (const QWindow* handle = window.windowHandle()) {
            const QMargins f = handle->frameMargins();
            // Qt's margins are in device-independent pixels; scaling gives server pixels, e.g. 24
            // at a ratio of 1.5 becomes 36.
            const qreal r = window.devicePixelRatio();
            const auto px = [r](int v) { return static_cast<int>(std::lround(v * r)); };
            m.frame = QMargins(px(f.left()), px(f.top()), px(f.right()), px(f.bottom()));
        }
    }
    // A managed window with no extents and still a child of the root keeps no frame: it has not
    // been framed yet.
    return m;
}

}  // namespace q58::foundations::ui
