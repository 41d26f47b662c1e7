// Every atom Tavorin uses, in one list; X11Connection interns them all in one batch.
#pragma once

// X-macro list: each caller passes a macro X, which is applied to every atom name in this fixed
// order. The Atom enum and the string table in X11Connection.cpp are both built from this one
// list, so an enumerator's value is the index of its name. To add an atom, add it here and both
// pick it up together. The names must be exactly the strings the X server knows, since they are
// interned as written.
#define TAVORIN_X11_ATOMS(X)                                                                       \
    X(UTF8_STRING)                                                                                 \
    X(WM_STATE)                                                                                    \
    X(WM_CHANGE_STATE)                                                                             \
    X(WM_PROTOCOLS)                                                                                \
    X(WM_DELETE_WINDOW)                                                                            \
    X(EDID)                                                                                        \
    X(_NET_SUPPORTED)                                                                              \
    X(_NET_SUPPORTING_WM_CHECK)                                                                    \
    X(_NET_CLIENT_LIST)                                                                            \
    X(_NET_CLIENT_LIST_STACKING)                                                                   \
    X(_NET_ACTIVE_WINDOW)                                                                          \
    X(_NET_MOVERESIZE_WINDOW)                                                                      \
    X(_NET_RESTACK_WINDOW)                                                                         \
    X(_NET_CURRENT_DESKTOP)                                                                        \
    X(_NET_NUMBER_OF_DESKTOPS)                                                                     \
    X(_NET_SHOWING_DESKTOP)                                                                        \
    X(_NET_FRAME_EXTENTS)                                                                          \
    X(_NET_WM_NAME)                                                                                \
    X(_NET_WM_PID)                                                                                 \
    X(_NET_WM_DESKTOP)                                                                             \
    X(_NET_WM_WINDOW_OPACITY)                                                                      \
    X(_NET_WM_STATE)                                                                               \
    X(_NET_WM_STATE_HIDDEN)                                                                        \
    X(_NET_WM_STATE_STICKY)                                                                        \
    X(_NET_WM_STATE_SKIP_TASKBAR)                                                                  \
    X(_NET_WM_STATE_MAXIMIZED_VERT)                                                                \
    X(_NET_WM_STATE_MAXIMIZED_HORZ)                                                                \
    X(_NET_WM_STATE_FULLSCREEN)                                                                    \
    X(_NET_WM_WINDOW_TYPE)                                                                         \
    X(_NET_WM_WINDOW_TYPE_NORMAL)                                                                  \
    X(_NET_WM_WINDOW_TYPE_DIALOG)                                                                  \
    X(_NET_WM_WINDOW_TYPE_UTILITY)                                                                 \
    X(_NET_WM_WINDOW_TYPE_TOOLBAR)                                                                 \
    X(_NET_WM_WINDOW_TYPE_MENU)                                                                    \
    X(_NET_WM_WINDOW_TYPE_SPLASH)                                                                  \
    X(_NET_WM_WINDOW_TYPE_DOCK)                                                                    \
    X(_NET_WM_WINDOW_TYPE_DESKTOP)                                                                 \
    X(_NET_WM_WINDOW_TYPE_DROPDOWN_MENU)                                                           \
    X(_NET_WM_WINDOW_TYPE_POPUP_MENU)                                                              \
    X(_NET_WM_WINDOW_TYPE_TOOLTIP)                                                                 \
    X(_NET_WM_WINDOW_TYPE_NOTIFICATION)                                                            \
    X(_NET_WM_WINDOW_TYPE_COMBO)                                                                   \
    X(_NET_WM_WINDOW_TYPE_DND)                                                                     \
    X(_GTK_FRAME_EXTENTS)                                                                          \
    X(_GTK_APPLICATION_ID)                                                                         \
    X(_KDE_NET_WM_DESKTOP_FILE)                                                                    \
    X(_TAVORIN_TIMESTAMP)

namespace tavorin {

// Each enumerator is an index into X11Connection's table of interned atoms. Count is last, so it
// equals the number of atoms; it sizes the cookie array and is checked against the name table by a
// static_assert.
enum class Atom {
// Turns each listed name into an enumerator with a trailing comma. That is why Count can follow
// directly after the expanded list.
#define TAVORIN_X11_ATOM_ENUM(name) name,
    // Expands to one enumerator per atom, in the list's order.
    TAVORIN_X11_ATOMS(TAVORIN_X11_ATOM_ENUM)
#undef TAVORIN_X11_ATOM_ENUM
        Count
};

} // namespace tavorin
