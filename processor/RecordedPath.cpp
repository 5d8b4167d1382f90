/*
 * Resolves stored paths to local files and takes bare names from them, splitting the text itself
 * when the path is foreign.
 */
#include "processor/RecordedPath.h"

juce::File grivo::fileOnThisSystem (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::String grivo::recordedName (const juce::String& path, const juce::File& file)
{
    if (file != juce::File())
        return file.getFileNameWithoutExtension();
    const auto name = path.substring (juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\')) + 1);
    const int dot = name.lastIndexOfChar ('.');
    // A leading dot starts no extension: ".wav" stays whole, while "room.v2.wav" gives "room.v2".
    return dot > 0 ? name.substring (0, dot) : name;
}
