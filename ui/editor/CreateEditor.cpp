// The processor's editor is made here, in the window's room, so that the
// processor's own code never reaches up into the window's.
#include "processor/GrivoProcessor.h"
#include "ui/editor/GrivoEditor.h"

juce::AudioProcessorEditor* GrivoProcessor::createEditor() { return new GrivoEditor (*this); }
