// Writes one impulse-response file in every format the plug-in reads, so that
// a build for another platform can be checked against the same files.
//
//   grivo-ir-fixtures OUTPUT_FOLDER
#include "tests/support/AudioFileFixtures.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: grivo-ir-fixtures OUTPUT_FOLDER" << std::endl;
        return 2;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }
    const auto response = testsupport::makeImpulseResponse (2, 2400);
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "wav", testsupport::encodeWithJuce ("wav", response, 44100) },
        { "aiff", testsupport::encodeWithJuce ("aiff", response, 44100) },
        { "flac", testsupport::encodeWithJuce ("flac", response, 44100) },
        { "ogg", testsupport::encodeWithJuce ("ogg", response, 44100) },
        { "opus", testsupport::encodeOpus (response) },
        { "mp3", testsupport::encodeMp3 (response, 44100) },
    };
    for (const auto& [extension, bytes] : files)
    {
        const auto file = folder.getChildFile (juce::String ("Room.") + extension);
        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << file.getFullPathName() << std::endl;
    }
    // A damaged stream that the reader must survive; loading it or not are both fine.
    const auto damaged = folder.getChildFile ("Damaged.mp3");
    const auto bytes = testsupport::damagedMp3();
    if (! damaged.replaceWithData (bytes.getData(), bytes.getSize()))
    {
        std::cerr << "cannot write " << damaged.getFullPathName() << std::endl;
        return 1;
    }
    std::cout << damaged.getFullPathName() << std::endl;
    return 0;
}
