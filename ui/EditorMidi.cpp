// The editor's MIDI footswitch dialog (standalone application only).
#include "ui/GrivoEditor.h"

#include "processor/GrivoProcessor.h"

void GrivoEditor::showMidiSettings()
{
    // Without a MIDI control (every plug-in build) there is nothing to set.
    if (processor.midiControl == nullptr)
        return;
}
