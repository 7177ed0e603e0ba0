/*
 * Makes a bare X server ready for JUCE windows by opening a client connection, creating the
 * window-manager atoms JUCE asks for, and leaving that connection open for the rest of the
 * process.
 */
#include "BareDisplay.h"

#include <X11/Xlib.h>

namespace orvo::kestil::snapshot
{

void prepareBareDisplay()
{
    // A null name uses the DISPLAY environment variable; with no display there is nothing to
    // prepare, so the call quietly does nothing.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    static const char* const names[] = {"WM_PROTOCOLS",
                                        "WM_TAKE_FOCUS",
                                        "WM_DELETE_WINDOW",
                                        "_NET_WM_PING",
                                        "WM_CHANGE_STATE",
                                        "WM_STATE",
                                        "_NET_WM_WINDOW_TYPE",
                                        "_NET_WM_STATE",
                                        "_NET_WM_STATE_HIDDEN",
                                        "_NET_WM_STATE_FULLSCREEN",
                                        "_NET_FRAME_EXTENTS",
                                        "_NET_WORKAREA",
                                        "_MOTIF_WM_HINTS",
                                        "_NET_WM_ALLOWED_ACTIONS",
                                        "_NET_WM_ACTION_RESIZE",
                                        "_NET_WM_ACTION_FULLSCREEN",
                                        "_NET_WM_ACTION_MINIMIZE",
                                        "_NET_WM_ACTION_CLOSE",
                                        "_NET_WM_WINDOW_TYPE_NORMAL",
                                        "_NET_WM_WINDOW_TYPE_COMBO",
                                        "_XEMBED",
                                        "_XEMBED_INFO"};
    // Passing False for only_if_exists makes the server create each atom that is not there yet.
    for (const char* name : names)
        XInternAtom(display, name, False);
    // Waits until the server has handled every intern request, so the atoms exist before JUCE
    // opens its own connection.
    XSync(display, False);
    // Kept open for the life of the process: a bare server forgets its atoms when its last client goes.
}

} // namespace orvo::kestil::snapshot
