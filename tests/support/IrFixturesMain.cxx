// Writes one impulse-response file in every format the plug-in reads, so that
// a build for another platform can be checked against the same files.
//
//   grivo-ir-fixtures OUTPUT_FOLDER
#include "tests/support/AudioFileFixtures.h"

#include <cmath>
#include <iostream>
#include <vector>

// Exit status 2 means a wrong argument count, 1 a folder or file that could not be written, 0 that
// all nine files are there. The first failure ends the run and leaves the files written before it
// in place.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: grivo-ir-fixtures OUTPUT_FOLDER" << std::endl;
        return 2;
    }
    // juce::File needs an absolute path; getChildFile gives one by resolving a relative argument
    // against the working directory, and takes an absolute argument as it is.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }
    const auto response = testsupport::makeImpulseResponse (2, 2400);
    std::vector<int> twelveBits (2400);
    // Only channel 0 goes into the 12-bit files. The factor 2047 keeps samples from -1 to 1 within
    // the signed 12-bit range of -2048 to 2047: 1.0 becomes 2047, -1.0 becomes -2047, and 0.5
    // gives 1023.5, which lround takes to 1024.
    for (size_t i = 0; i < twelveBits.size(); ++i)
        twelveBits[i] = (int) std::lround (2047.0 * response.getSample (0, (int) i));
    const std::pair<const char*, juce::MemoryBlock> files[] = {
        { "Room.wav", testsupport::encodeWithJuce ("wav", response, 44100) },
        { "Room.aiff", testsupport::encodeWithJuce ("aiff", response, 44100) },
        { "Room.flac", testsupport::encodeWithJuce ("flac", response, 44100) },
        { "Room.ogg", testsupport::encodeWithJuce ("ogg", response, 44100) },
        { "Room.opus", testsupport::encodeOpus (response) },
        { "Room.mp3", testsupport::encodeMp3 (response, 44100) },
        { "Room 12-bit.wav", testsupport::twelveBitPcm (false, twelveBits) },
        { "Room 12-bit.aiff", testsupport::twelveBitPcm (true, twelveBits) },
    };
    for (const auto& [name, bytes] : files)
    {
        const auto file = folder.getChildFile (name);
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
