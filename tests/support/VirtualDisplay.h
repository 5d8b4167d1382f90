#pragma once

// Makes a bare virtual X server (no window manager) behave enough like a
// desktop for the framework's windows. Include in exactly one source file of
// a test binary that opens windows; it acts at start-up, before the framework
// connects. Link X11.
//
// - The framework looks up the window manager's atoms (WM_PROTOCOLS,
//   WM_DELETE_WINDOW, _NET_WM_STATE ...) only if they exist, which without a
//   window manager they do not: closing a window would never reach it, and
//   property requests naming atom 0 fail. Creating the atoms first fixes both.
// - Xlib's default error handler ends the process on any error; the
//   framework installs a forgiving one only in its own applications.

#include <X11/Xlib.h>

namespace testsupport::virtualdisplay
{
inline int ignoreXError (Display*, XErrorEvent*) { return 0; }

inline bool prepare()
{
    XSetErrorHandler (ignoreXError);
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                            "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_MENU",
                            "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                            "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                            "_NET_WM_NAME", "_NET_WM_ICON", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS",
                            "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MOVE",
                            "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                            "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_STATE_FULLSCREEN",
                            "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WORKAREA",
                            "_NET_CURRENT_DESKTOP", "_NET_SUPPORTED" };
    for (auto* name : names)
        XInternAtom (display, name, False);
    XSync (display, False);
    // Kept open for the process's life: a virtual server resets, and forgets
    // its atoms, when its last client disconnects.
    return true;
}

inline const bool prepared = prepare();
} // namespace testsupport::virtualdisplay
