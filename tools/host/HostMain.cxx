// grivo-host: a headless VST3 host for trying the plug-in from a terminal.
//
//   grivo-host info   --plugin B                   identity, buses, latency, classes
//   grivo-host params --plugin B                   every parameter: id, name, value, default
//   grivo-host render --plugin B --out F.wav [--in F | --seconds S]
//   grivo-host state  --plugin B --save-state F    (with --set / --state)
//
// Options for every command, applied in this order after loading:
//   --state FILE        restore a state saved earlier
//   --set ID=VALUE      set a parameter by identifier (or name); repeatable.
//                       VALUE is a number in the parameter's unit or an option text
//   --save-state FILE   save the state after the sets (and after rendering)
//   --rate HZ           sample rate (default 48000, or the input file's rate)
//   --block N           block size (default 256)
#include "tools/host/PluginHost.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <vector>

namespace
{
// The command line after parsing. Every value has a usable default except plugin, which parse
// insists on, and out, which run demands only for render.
struct Options
{
    juce::String command;
    juce::String plugin, in, out, restore, save;
    // Kept in command-line order and applied in that order, so when an identifier is given twice
    // the later value stands.
    std::vector<std::pair<juce::String, juce::String>> sets;
    double seconds = 5.0;
    // 0 means no rate was asked for: run then takes the input file's rate, or 48000 without an
    // input file.
    double rate = 0.0;
    int block = 256;
};

// Returns the exit code for a command line that cannot be carried out, 2, so that callers can
// write return usage (...). Failures of the plug-in or of its files give 1 in run.
int usage (const juce::String& problem)
{
    if (problem.isNotEmpty())
        std::cerr << "grivo-host: " << problem << "\n";
    std::cerr << "usage: grivo-host info|params|render|state --plugin BUNDLE [--set ID=VALUE]...\n"
                 "       [--state FILE] [--save-state FILE] [--in FILE | --seconds S] [--out FILE]\n"
                 "       [--rate HZ] [--block N]\n";
    return 2;
}

// Fills o from the arguments and checks the ranges at the end. The result is read from problem, so
// problem must be empty on entry.
bool parse (int argc, char** argv, Options& o, juce::String& problem)
{
    if (argc < 2)
    {
        problem = "no command";
        return false;
    }
    o.command = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Takes the argument after the option and moves i onto it, so that the loop does not read
        // it as an option. When nothing follows, it returns false, the rest of the chain fails to
        // match, and the final else reports the option as incomplete: so "--block" as the last
        // word ends there.
        auto value = [&] (juce::String& into) {
            if (i + 1 >= argc)
                return false;
            into = argv[++i];
            return true;
        };
        juce::String v;
        if (arg == "--plugin" && value (v)) o.plugin = v;
        else if (arg == "--in" && value (v)) o.in = v;
        else if (arg == "--out" && value (v)) o.out = v;
        else if (arg == "--state" && value (v)) o.restore = v;
        else if (arg == "--save-state" && value (v)) o.save = v;
        else if (arg == "--seconds" && value (v)) o.seconds = v.getDoubleValue();
        else if (arg == "--rate" && value (v)) o.rate = v.getDoubleValue();
        else if (arg == "--block" && value (v)) o.block = v.getIntValue();
        else if (arg == "--set" && value (v) && v.containsChar ('='))
            o.sets.emplace_back (v.upToFirstOccurrenceOf ("=", false, false),
                                 v.fromFirstOccurrenceOf ("=", false, false));
        else
        {
            // A --set whose value has no "=" also lands here. Only the first "=" separates, so
            // "a=b=c" sets a to "b=c".
            problem = "unknown or incomplete option " + arg;
            return false;
        }
    }
    // Only the first problem found is reported. Text that is not a number reads as 0, so "--block
    // abc" is refused by the lower bound here.
    if (o.plugin.isEmpty())
        problem = "--plugin is required";
    else if (o.block < 1 || o.block > 65536)
        problem = "--block must be 1 to 65536";
    else if (o.seconds <= 0.0 || o.seconds > 3600.0)
        problem = "--seconds must be above 0 and at most 3600";
    else if (o.rate != 0.0 && (o.rate < 8000.0 || o.rate > 384000.0))
        problem = "--rate must be 8000 to 384000";
    return problem.isEmpty();
}

// An absolute path comes back as it is; a relative one is taken from the folder the program was
// started in.
juce::File fileArg (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// A disabled set is one with no channels, which is also what a bus the plug-in does not have
// gives.
juce::String describeSet (const juce::AudioChannelSet& set)
{
    return set.isDisabled() ? juce::String ("none") : set.getDescription();
}

// The latency is the one the instance reports at this moment, so call it after prepare(), which
// waits for the plug-in to announce its own.
void printIdentity (grivo::host::LoadedPlugin& loaded)
{
    auto& plugin = loaded.plugin();
    const auto& d = loaded.description();
    std::cout << "Plug-in:    " << d.name << " " << d.version << " by " << d.manufacturerName << " ("
              << d.category << ")\n"
              << "Latency:    " << plugin.getLatencySamples() << " samples\n"
              << "Parameters: " << plugin.getParameters().size() << "\n";
}

// The class list comes from opening the module a second time through readFactory, beside the
// loaded instance. A failure there is printed in place of the classes and does not change the exit
// code.
void printInfo (grivo::host::LoadedPlugin& loaded, const juce::File& bundle)
{
    auto& plugin = loaded.plugin();
    printIdentity (loaded);
    std::cout << "Buses:      in " << describeSet (plugin.getChannelLayoutOfBus (true, 0)) << ", out "
              << describeSet (plugin.getChannelLayoutOfBus (false, 0)) << "\n"
              << "MIDI:       in " << (plugin.acceptsMidi() ? "yes" : "no") << ", out "
              << (plugin.producesMidi() ? "yes" : "no") << "\n"
              << "Programs:   " << plugin.getNumPrograms() << "\n";
    grivo::host::FactoryInfo factory;
    juce::String error;
    if (grivo::host::readFactory (grivo::host::moduleBinaryOf (bundle), factory, error))
        for (const auto& c : factory.classes)
            std::cout << "Class:      " << c.cid << " " << c.category << " \"" << c.name << "\"\n";
    else
        std::cout << "Classes:    " << error << "\n";
}

// One tab-separated line per parameter. Values are shown as the plug-in's own text for its
// normalised value, with the unit, when there is one, after the default.
void printParameters (grivo::host::LoadedPlugin& loaded)
{
    int index = 0;
    for (auto* p : loaded.plugin().getParameters())
    {
        // Stays empty for a parameter that is not a hosted one. For this framework's plug-ins the
        // identifier shown is the number hostParameterId computes, not the string that --set
        // takes.
        juce::String id;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            id = hosted->getParameterID();
        std::cout << index++ << "\t" << id << "\t" << p->getName (1024) << "\t"
                  << p->getText (p->getValue(), 1024) << "\t(default " << p->getText (p->getDefaultValue(), 1024)
                  << ")" << (p->getLabel().isNotEmpty() ? " " + p->getLabel() : juce::String()) << "\n";
    }
}

// Carries out one command and returns the exit code: 0 done, 1 the plug-in or a file failed, 2 the
// command line was wrong. The plug-in lives only inside this call.
int run (const Options& o)
{
    const auto bundle = fileArg (o.plugin);
    juce::String error;

    juce::AudioBuffer<float> audio;
    double rate = o.rate > 0.0 ? o.rate : 48000.0;
    // The input is read before the plug-in is loaded because its rate may be the rate the plug-in
    // is created with.
    if (o.command == "render" && o.in.isNotEmpty())
    {
        double fileRate = 0.0;
        if (! grivo::host::readAudioFile (fileArg (o.in), audio, fileRate, error))
            return usage (error);
        // A rate given with --rate wins over the file's. The samples are not resampled, so they
        // are then simply taken to be at that rate.
        if (o.rate == 0.0)
            rate = fileRate;
    }

    auto loaded = grivo::host::LoadedPlugin::load (bundle, rate, o.block, error);
    if (loaded == nullptr)
    {
        std::cerr << "grivo-host: " << error << "\n";
        return 1;
    }

    // The state goes in before the sets, so that --set changes the restored values; the other way
    // round the state would overwrite them.
    if (o.restore.isNotEmpty() && ! loaded->restoreStateFile (fileArg (o.restore), error))
    {
        std::cerr << "grivo-host: " << error << "\n";
        return 1;
    }
    // The first set that fails ends the run before anything is rendered or saved.
    for (const auto& [id, value] : o.sets)
    {
        if (! loaded->setParameter (id, value, error))
        {
            std::cerr << "grivo-host: " << error << "\n";
            return 1;
        }
    }

    if (o.command == "info")
    {
        loaded->prepare(); // the latency as a running host sees it
        printInfo (*loaded, bundle);
    }
    else if (o.command == "params")
        printParameters (*loaded);
    else if (o.command == "render")
    {
        if (o.out.isEmpty())
            return usage ("render needs --out");
        // With no input file, a stereo test signal of --seconds length is made at the plug-in's
        // rate. process then fits the channels to the plug-in's buses.
        if (o.in.isEmpty())
            audio = grivo::host::synthesiseGuitar (rate, o.seconds, 2);
        loaded->prepare();
        printIdentity (*loaded);
        // The output replaces the input in audio, and the channel count may change with it.
        const double cpu = loaded->process (audio);
        const double audioSeconds = audio.getNumSamples() / rate;
        // Checked before writing, so that a failed render leaves an existing output file alone.
        if (! grivo::host::allFinite (audio))
        {
            std::cerr << "grivo-host: the plug-in produced non-finite samples\n";
            return 1;
        }
        if (! grivo::host::writeWavFile (fileArg (o.out), audio, rate, error))
        {
            std::cerr << "grivo-host: " << error << "\n";
            return 1;
        }
        // The peak is the larger magnitude of channel 0's two extremes: a range of -0.8 to 0.5
        // gives 0.8, printed as about -1.9 dB.
        const auto range = audio.findMinMax (0, 0, audio.getNumSamples());
        const float peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        char line[256];
        // The real-time factor is audio time over CPU time: 5 s rendered in 0.25 CPU seconds gives
        // 20.0. A CPU time of 0 prints 0.0 instead of dividing by it.
        std::snprintf (line, sizeof (line),
                       "Render:     %.2f s of %s at %.0f Hz in %.3f CPU seconds, real-time factor %.1f\n",
                       audioSeconds, o.in.isEmpty() ? "plucked-string test signal" : "input audio", rate,
                       cpu, cpu > 0.0 ? audioSeconds / cpu : 0.0);
        std::cout << line << "Output:     " << o.out << " (" << audio.getNumChannels()
                  << " channels, peak " << juce::Decibels::toString (juce::Decibels::gainToDecibels (peak), 1)
                  << ")\n";
    }
    else if (o.command != "state")
        return usage ("unknown command " + o.command);

    // Saving comes last, so a render's state is the one after the audio has passed. The state
    // command needs no branch of its own: loading, setting and this step are all it does.
    if (o.save.isNotEmpty())
    {
        if (! loaded->saveStateFile (fileArg (o.save), error))
        {
            std::cerr << "grivo-host: " << error << "\n";
            return 1;
        }
        std::cout << "State:      saved to " << o.save << "\n";
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    juce::String problem;
    // Parsing comes before the framework is started, so a wrong command line ends without it.
    if (! parse (argc, argv, options, problem))
        return usage (problem);
    // Must outlive run: the plug-in is created, takes its message-loop turns and is destroyed
    // while the framework's message manager exists.
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = run (options);
    return result;
}
