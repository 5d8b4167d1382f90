// The editor's MIDI footswitch dialog (standalone application only).
#include "ui/GrivoEditor.h"

#include "processor/GrivoProcessor.h"
#include "ui/MidiSettingsView.h"

void GrivoEditor::showMidiSettings()
{
    // Without a MIDI control (every plug-in build) there is nothing to set.
    if (processor.midiControl == nullptr)
        return;

    // One dialog at a time; the editor closes it in its destructor, before
    // the controller it reads can go.
    if (midiDialog != nullptr)
    {
        midiDialog->toFront (true);
        return;
    }
    midiDialog = MidiSettingsView::launch (*processor.midiControl, *this);
}
