// Replays stored inputs through a fuzz target without libFuzzer:
//   grivo_fuzz_replay <target> <file or folder>...
// A folder stands for the regular files in it, in name order. Exits non-zero
// only through a crash of the target, or when no input was found.
#include "tests/fuzz/FuzzTarget.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Collects the whole list of inputs before the first one runs, so a wrong target name or an empty
// list returns 2 without calling any target.
int main (int argc, char** argv)
{
    using Target = int (*) (const std::uint8_t*, std::size_t);
    const std::map<std::string, Target> targets {
        { "model_document", &grivofuzz::model_document },
        { "host_state", &grivofuzz::host_state },
        { "preset", &grivofuzz::preset },
        { "impulse_response", &grivofuzz::impulse_response },
        { "settings", &grivofuzz::settings },
        { "processing", &grivofuzz::processing },
        { "state_paths", &grivofuzz::state_paths },
        { "xml_nesting", &grivofuzz::xml_nesting },
        { "midi_settings", &grivofuzz::midi_settings },
        { "audio_structure", &grivofuzz::audio_structure },
        { "decoding", &grivofuzz::decoding },
        { "decoder_answer", &grivofuzz::decoder_answer },
    };
    // argv[1] is read only when it exists; a missing name and an unknown one both give end() and
    // share the usage message.
    const auto target = argc > 1 ? targets.find (argv[1]) : targets.end();
    if (target == targets.end())
    {
        std::cerr << "usage: grivo_fuzz_replay <target> <file or folder>...\n";
        return 2;
    }

    std::vector<std::filesystem::path> inputs;
    for (int i = 2; i < argc; ++i)
    {
        // A path that does not exist is no directory, so it joins the inputs and fails later, when
        // it is opened.
        const std::filesystem::path path (argv[i]);
        if (std::filesystem::is_directory (path))
        {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator (path))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
            // directory_iterator gives no fixed order, so sorting makes runs repeatable. Only the
            // files of one folder are sorted; the arguments keep their own order.
            std::sort (files.begin(), files.end());
            inputs.insert (inputs.end(), files.begin(), files.end());
        }
        else
            inputs.push_back (path);
    }
    if (inputs.empty())
    {
        std::cerr << "no inputs\n";
        return 2;
    }

    for (const auto& path : inputs)
    {
        std::ifstream in (path, std::ios::binary);
        // One unreadable file ends the run with 2, leaving the inputs after it unplayed.
        if (! in)
        {
            std::cerr << "cannot read " << path << "\n";
            return 2;
        }
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        // std::endl flushes before the call, so if the target crashes the last line printed names
        // the input that did it.
        std::cout << "replaying " << path.filename().string() << " (" << bytes.size() << " bytes)" << std::endl;
        // The result is ignored. An empty file arrives as size 0, possibly with a null pointer.
        target->second (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
    }
    std::cout << "replayed " << inputs.size() << " inputs through " << target->first << std::endl;
    return 0;
}
