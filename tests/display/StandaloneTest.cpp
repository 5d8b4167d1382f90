// The standalone application opens its window on a (virtual) display and
// quits cleanly when the window is closed, as a window manager closes it.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "support/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{
// The first top-level window whose name is `title`, searched depth first.
Window findWindow (Display* display, Window parent, const char* title)
{
    // The framework writes the name as UTF-8 text, which XFetchName refuses.
    XTextProperty name {};
    if (XGetWMName (display, parent, &name) != 0 && name.value != nullptr)
    {
        const bool match = juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems) == title;
        XFree (name.value);
        if (match)
            return parent;
    }
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, parent, &root, &up, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindow (display, children[i], title);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

void sendClose (Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

// Starts the application, waits for its window and closes it as a window
// manager does; the application must quit cleanly.
void openAndClose()
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "needs a display (run under xvfb-run)";

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (GRIVO_STANDALONE_BINARY, 0));

    // No deadline of its own for the start or the quit: on a loaded machine
    // either may take long, and an application that never shows its window
    // or never quits is stopped by the test's own time limit.
    Window window = 0;
    while (window == 0 && app.isRunning())
    {
        juce::Thread::sleep (100);
        window = findWindow (display, DefaultRootWindow (display), "GRIVO");
    }
    ASSERT_NE (window, 0u) << "the application's window did not appear";

    // Let the window settle (first paint, the editor's timer) before closing.
    juce::Thread::sleep (1000);
    ASSERT_TRUE (app.isRunning());
    // A close that arrives while the application is still starting on a
    // loaded machine can go unanswered (seen under load: the window stayed
    // until a second close): ask again every 2 s, as a user clicks again. A
    // close that has been taken makes the later ones land on nothing (a
    // window already gone is no error of the test's).
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    do
        sendClose (display, window);
    while (! app.waitForProcessToFinish (2000));
    EXPECT_EQ (app.getExitCode(), 0u);
    if (app.isRunning())
        app.kill();
    XCloseDisplay (display);
}

// A HOME of its own for the application, removed afterwards.
struct ScopedHome
{
    ScopedHome() : saved (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "")
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        setenv ("HOME", saved.c_str(), 1);
        folder.deleteRecursively();
    }
    const std::string saved;
    const juce::File folder = juce::File::createTempFile ("grivo-standalone-home");
};

std::string repeat (const char* part, int times) { return juce::String::repeatedString (part, times).toStdString(); }
} // namespace

TEST (Standalone, OpensItsWindowAndQuitsWhenItIsClosed)
{
    openAndClose();
}

// The framework reads its properties file, and the audio set-up inside it,
// with no guard: a deeply nested one crashed the application at every start.
// A file the guarded reader refuses is set aside whole, and the application
// starts with its defaults.
TEST (Standalone, StartsWithItsDefaultsWhenItsPropertiesFileIsRefused)
{
    const int levels = 200000;
    const struct { const char* name; std::string text; } cases[] = {
        { "nested elements", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + repeat ("<a>", levels)
                                 + repeat ("</a>", levels) + "</PROPERTIES>\n" },
        { "a nested audio set-up", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP&gt;"
                                       + repeat ("&lt;a&gt;", levels) + repeat ("&lt;/a&gt;", levels) + "&lt;/DEVICESETUP&gt;\"/></PROPERTIES>\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopedHome home;
        const auto config = home.folder.getChildFile (".config");
        ASSERT_TRUE (config.createDirectory());
        const auto settings = config.getChildFile ("GRIVO.settings");
        ASSERT_TRUE (settings.replaceWithData (c.text.data(), c.text.size()));

        openAndClose();

        juce::MemoryBlock aside;
        ASSERT_TRUE (config.getChildFile ("GRIVO.settings.refused").loadFileAsData (aside));
        EXPECT_TRUE (aside == juce::MemoryBlock (c.text.data(), c.text.size()));
        // What the application wrote on quitting is a file of its own.
        EXPECT_LT (settings.getSize(), 100000);
    }
}
