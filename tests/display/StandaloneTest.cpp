// The standalone application opens its window on a (virtual) display and
// quits cleanly when the window is closed, as a window manager closes it; on
// Linux it joins a JACK server under its own name and plays through it.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "support/VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

#if GRIVO_TEST_JACK
 #include <jack/jack.h>
#endif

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

// Starts the application, waits for its window, runs `whileOpen` and closes
// the window as a window manager does; the application must quit cleanly.
void openAndClose (const std::function<void (Display*, Window)>& whileOpen = {})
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
    // The application can replace its first top-level window while it starts
    // (seen under load: a new id a second after the first appeared), and a
    // check of the old one would find nothing: wait until the same window is
    // there a second later.
    for (const auto until = Clock::now() + startLimit; app.running() && Clock::now() < until;)
    {
        juce::Thread::sleep (1000);
        const auto current = findWindow (display, DefaultRootWindow (display), "GRIVO", app.id());
        if (current == window)
            break;
        if (current != 0)
            window = current;
    }
    ASSERT_TRUE (app.running()) << "the application ended before it was closed: " << app.fault();
    if (whileOpen)
    {
        whileOpen (display, window);
        ASSERT_TRUE (app.running()) << "the application ended while it was tested: " << app.fault();
    }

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

// The chrome around the window grows with it: at a stored scale of 2 (fitted
// to the display) the title bar and the feedback bar take their design
// heights at the window's scale, as the editor below them does. The
// framework's title bar kept 26 pixels at every scale.
TEST (Standalone, TitleBarAndFeedbackBarGrowWithTheWindow)
{
    ScopedHome home;
    const auto data = home.folder.getChildFile (".config").getChildFile ("GRIVO");
    ASSERT_TRUE (data.createDirectory());
    ASSERT_TRUE (data.getChildFile ("UiSettings.xml").replaceWithText ("<GrivoUi scale=\"2\"/>"));

    openAndClose ([] (Display* display, Window window)
    {
        // The window may first show at its unscaled size and take the stored
        // scale a moment later (on a busy machine, after it has settled):
        // wait until it has grown, as long as a start may take.
        XWindowAttributes attributes {};
        ASSERT_NE (XGetWindowAttributes (display, window, &attributes), 0);
        for (const auto until = Clock::now() + startLimit; attributes.width - 2 <= 1.2 * 1100.0 && Clock::now() < until;)
        {
            juce::Thread::sleep (100);
            ASSERT_NE (XGetWindowAttributes (display, window, &attributes), 0);
        }
        // One pixel of edge on each side; the editor's design size is 1100 x 540.
        const auto scale = (double) (attributes.width - 2) / 1100.0;
        ASSERT_GT (scale, 1.2) << "the stored scale, fitted to a 1920 x 1080 display";
        const auto expected = std::lround (540 * scale) + std::lround (26 * scale) + std::lround (30 * scale) + 2;
        EXPECT_NEAR (attributes.height, (double) expected, 3) << "at scale " << scale << " the bars' heights grow with the window";
    });
}

#if GRIVO_TEST_JACK
namespace
{
// A JACK server of the test's own, on its dummy backend (no sound card), under
// a name of its own so that it meets no other program's server; its clients
// (the application, the probe) find it through JACK_DEFAULT_SERVER.
class JackServer
{
public:
    JackServer() : name ("grivo-test-" + std::to_string (getpid()))
    {
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        // A client that misses a cycle is dropped from the graph after the
        // timeout, on a busy machine soon after it joined: the test asks of
        // the application what it does, not how fast it is scheduled.
        const std::string args[] = { "jackd", "-n", name, "--no-realtime", "-t", "30000",
                                     "-d", "dummy", "-r", "48000", "-p", "256", "-C", "2", "-P", "2" };
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        if (posix_spawnp (&pid, "jackd", nullptr, nullptr, argv.data(), environ) != 0)
            pid = 0;
    }
    ~JackServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            waitpid (pid, &status, 0);
        }
        unsetenv ("JACK_DEFAULT_SERVER");
    }
    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    static bool installed()
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", ""))
            if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile ("jackd").existsAsFile())
                return true;
        return false;
    }

    const std::string name;
    pid_t pid = 0;
};

// A client of the test's: plays a tone into the application's inputs and
// hears what comes back from its first output.
class Probe
{
public:
    // Waits for the server to take clients.
    explicit Probe (std::chrono::seconds limit)
    {
        for (const auto until = Clock::now() + limit; client == nullptr && Clock::now() < until;)
        {
            client = jack_client_open ("grivo-probe", JackNoStartServer, nullptr);
            if (client == nullptr)
                juce::Thread::sleep (100);
        }
        if (client == nullptr)
            return;
        tone = jack_port_register (client, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        back = jack_port_register (client, "back", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, &Probe::process, this);
        jack_activate (client);
    }
    ~Probe()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }
    Probe (const Probe&) = delete;
    Probe& operator= (const Probe&) = delete;

    bool connected() const { return client != nullptr && tone != nullptr && back != nullptr; }

    // The ports of a client, by direction.
    std::vector<std::string> ports (const std::string& owner, unsigned long flags) const
    {
        std::vector<std::string> names;
        if (const char** found = jack_get_ports (client, ("^" + owner + ":").c_str(), JACK_DEFAULT_AUDIO_TYPE, flags))
        {
            for (auto** n = found; *n != nullptr; ++n)
                names.emplace_back (*n);
            jack_free (found);
        }
        return names;
    }

    int connect (const std::string& from, const std::string& to) { return jack_connect (client, from.c_str(), to.c_str()); }
    std::string name (jack_port_t* port) const { return jack_port_name (port); }

    jack_port_t* tone = nullptr;
    jack_port_t* back = nullptr;
    std::atomic<long> heard { 0 }, callbacks { 0 };

private:
    static int process (jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Probe*> (arg);
        auto* out = static_cast<float*> (jack_port_get_buffer (self.tone, frames));
        const auto* in = static_cast<const float*> (jack_port_get_buffer (self.back, frames));
        long loud = 0;
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            out[i] = 0.25f * std::sin (self.phase);
            self.phase = std::fmod (self.phase + 2.0f * 3.14159265f * 220.0f / 48000.0f, 2.0f * 3.14159265f);
            loud += std::abs (in[i]) > 1.0e-4f ? 1 : 0;
        }
        self.heard += loud;
        ++self.callbacks;
        return 0;
    }

    jack_client_t* client = nullptr;
    float phase = 0.0f;
};
} // namespace

// A Linux player routes the application beside other programs: it joins the
// JACK graph under its own name (what a patchbay shows), with its inputs and
// outputs, and a tone sent through it comes back processed.
TEST (Standalone, JoinsAJackServerAsGrivoAndPlaysThroughIt)
{
    if (! JackServer::installed())
        GTEST_SKIP() << "jackd is not installed (the Makefile's packages bring it)";
    JackServer server;
    ASSERT_GT (server.pid, 0) << "jackd did not start";
    Probe probe (std::chrono::seconds (30));
    ASSERT_TRUE (probe.connected()) << "the test's JACK server " << server.name << " took no client";

    // The audio set-up the settings dialog stores for a JACK device, with
    // the input heard (the framework mutes it by default).
    ScopedHome home;
    const auto config = home.folder.getChildFile (".config");
    ASSERT_TRUE (config.createDirectory());
    const std::string settings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
        "  <VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
        "audioInputDeviceName=\"system\" audioDeviceRate=\"48000\" audioDeviceBufferSize=\"256\"/></VALUE>\n"
        "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE (config.getChildFile ("GRIVO.settings").replaceWithData (settings.data(), settings.size()));

    openAndClose ([&probe] (Display*, Window)
    {
        std::vector<std::string> inputs, outputs;
        for (const auto until = Clock::now() + std::chrono::seconds (60); Clock::now() < until;)
        {
            inputs = probe.ports ("GRIVO", JackPortIsInput);
            outputs = probe.ports ("GRIVO", JackPortIsOutput);
            if (! inputs.empty() && ! outputs.empty())
                break;
            juce::Thread::sleep (100);
        }
        ASSERT_FALSE (inputs.empty()) << "no input port of a client named GRIVO";
        ASSERT_FALSE (outputs.empty()) << "no output port of a client named GRIVO";
        EXPECT_TRUE (probe.ports ("JUCEJack", 0).empty()) << "the framework's default client name";

        for (const auto& input : inputs)
            EXPECT_EQ (probe.connect (probe.name (probe.tone), input), 0) << input;
        ASSERT_EQ (probe.connect (outputs.front(), probe.name (probe.back)), 0);
        const auto heardBefore = probe.heard.load();
        // A tenth of a second of sound back, well inside the limit on a
        // loaded machine; a silent or stopped application never gets there.
        for (const auto until = Clock::now() + std::chrono::seconds (30);
             probe.heard.load() - heardBefore < 4800 && Clock::now() < until;)
            juce::Thread::sleep (50);
        EXPECT_GE (probe.heard.load() - heardBefore, 4800) << "the tone did not come back through the application ("
                                                           << probe.callbacks.load() << " callbacks of the probe)";
    });
}
#endif
