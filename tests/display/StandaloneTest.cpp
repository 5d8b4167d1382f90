// The standalone application opens its window on a (virtual) display and
// quits cleanly when the window is closed, as a window manager closes it.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "support/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Bounds far beyond a loaded machine's start and quit (seconds there), well
// inside the test's own time limit, so that an application that never shows
// its window or never quits fails here, with its own message.
constexpr auto startLimit = std::chrono::seconds (120);
constexpr auto quitLimit = std::chrono::seconds (120);

// The process that made `window`, as the framework records it, or 0.
long windowProcess (Display* display, Window window)
{
    const Atom property = XInternAtom (display, "_NET_WM_PID", True);
    if (property == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty (display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
            == Success
        && data != nullptr)
    {
        if (type == XA_CARDINAL && format == 32 && items == 1)
            pid = (long) *reinterpret_cast<unsigned long*> (data);
        XFree (data);
    }
    return pid;
}

// The first window named `title` that process `pid` made, searched depth
// first. The process matters: the windows of an instance that has just quit
// stay on the server until it has read to the end of that instance's
// connection, which on a loaded machine can be after the next instance has
// started, and a close sent to one of those reaches nobody.
Window findWindow (Display* display, Window parent, const char* title, pid_t pid)
{
    // The framework writes the name as UTF-8 text, which XFetchName refuses.
    XTextProperty name {};
    if (XGetWMName (display, parent, &name) != 0 && name.value != nullptr)
    {
        const bool match = juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems) == title;
        XFree (name.value);
        if (match && windowProcess (display, parent) == (long) pid)
            return parent;
    }
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, parent, &root, &up, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindow (display, children[i], title, pid);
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

// The application as a child process of its own, so that the test sees how
// it ended (an exit status, or the signal that killed it) and can stop it.
class Application
{
public:
    Application()
    {
        char* const argv[] = { const_cast<char*> (GRIVO_STANDALONE_BINARY), nullptr };
        if (posix_spawn (&pid, GRIVO_STANDALONE_BINARY, nullptr, nullptr, argv, environ) != 0)
            pid = 0;
    }
    ~Application()
    {
        if (running())
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
    }
    Application (const Application&) = delete;
    Application& operator= (const Application&) = delete;

    pid_t id() const { return pid; }
    bool started() const { return pid > 0; }

    bool running()
    {
        if (pid <= 0 || ended)
            return false;
        if (waitpid (pid, &status, WNOHANG) == pid)
            ended = true;
        return ! ended;
    }

    // How the application ended, for a failure message ("" if it exited 0).
    std::string fault() const
    {
        if (WIFEXITED (status))
            return WEXITSTATUS (status) == 0 ? "" : "it exited with status " + std::to_string (WEXITSTATUS (status));
        if (WIFSIGNALED (status))
            return "it was killed by signal " + std::to_string (WTERMSIG (status));
        return "it ended abnormally";
    }

private:
    pid_t pid = 0;
    int status = 0;
    bool ended = false;
};

// Starts the application, waits for its window and closes it as a window
// manager does; the application must quit cleanly.
void openAndClose()
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "needs a display (run under xvfb-run)";
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    struct Closer
    {
        Display* display;
        ~Closer() { XCloseDisplay (display); }
    } closer { display };

    Application app;
    ASSERT_TRUE (app.started());

    Window window = 0;
    for (const auto until = Clock::now() + startLimit; window == 0 && app.running() && Clock::now() < until;)
    {
        juce::Thread::sleep (100);
        window = findWindow (display, DefaultRootWindow (display), "GRIVO", app.id());
    }
    ASSERT_TRUE (app.running()) << "the application ended before its window appeared: " << app.fault();
    ASSERT_NE (window, 0u) << "the application's window did not appear within " << startLimit.count() << " s";

    // Let the window settle (first paint, the editor's timer) before closing.
    juce::Thread::sleep (1000);
    ASSERT_TRUE (app.running()) << "the application ended before it was closed: " << app.fault();

    // A close that arrives while the application is still starting on a
    // loaded machine can go unanswered (seen under load: the window stayed
    // until a second close): ask again every 2 s, as a user clicks again. A
    // close that has been taken makes the later ones land on nothing (a
    // window already gone is no error of the test's).
    const auto until = Clock::now() + quitLimit;
    auto nextClose = Clock::now();
    while (app.running() && Clock::now() < until)
    {
        if (Clock::now() >= nextClose)
        {
            // The application can replace its first top-level window while it
            // starts (seen under load: a new id a second after the first
            // appeared), and a close sent to the old id lands on nothing:
            // look the window up again before each close.
            if (const auto current = findWindow (display, DefaultRootWindow (display), "GRIVO", app.id()); current != 0)
                window = current;
            sendClose (display, window);
            nextClose += std::chrono::seconds (2);
        }
        juce::Thread::sleep (50);
    }
    ASSERT_FALSE (app.running()) << "the application did not quit within " << quitLimit.count()
                                 << " s of being closed (stopped by the test)";
    EXPECT_EQ (app.fault(), "") << "the application did not quit cleanly";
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
