// Loads each impulse-response file given on the command line into a fresh
// processor, as the cabinet page's file chooser does, and says which ones the
// build cannot read. Files named "Damaged..." are damaged on purpose: the
// check only asks that they are survived, read or refused.
//
//   grivo-ir-check FILE...
#include "processor/GrivoProcessor.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    if (argc < 2)
    {
        std::cerr << "usage: grivo-ir-check FILE..." << std::endl;
        return 2;
    }
    int failures = 0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File file (juce::String::fromUTF8 (argv[i]));
        GrivoProcessor processor;
        const bool loaded = processor.loadImpulseResponse (file) && processor.irLoaded.load();
        if (file.getFileName().startsWith ("Damaged"))
        {
            std::cout << "survived (" << (loaded ? "read" : "refused") << "): " << file.getFileName() << std::endl;
            continue;
        }
        std::cout << (loaded ? "loaded: " : "FAILED: not loaded: ") << file.getFileName() << std::endl;
        failures += loaded ? 0 : 1;
    }
    std::cout << (failures == 0 ? "all files loaded" : juce::String (failures) + " files failed") << std::endl;
    return failures == 0 ? 0 : 1;
}
