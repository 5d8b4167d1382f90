// The editor's MIDI footswitch dialog (standalone application only).
#include "ui/editor/GrivoEditor.h"

#include "processor/GrivoProcessor.h"
#include "ui/pages/AmpPanel.h"
#include "ui/pages/CabView.h"
#include "ui/dialogs/MidiSettingsView.h"
#include "ui/pages/StompView.h"
#include "ui/pages/TunerView.h"

void GrivoEditor::showMidiSettings()
{
    // Without a MIDI control (every plug-in build) there is nothing to set.
    if (grivoProcessor.midiControl == nullptr)
        return;

    // One dialog at a time; the editor closes it in its destructor, before
    // the controller it reads can go.
    if (midiDialog != nullptr)
    {
        midiDialog->toFront (true);
        return;
    }
    // Centred on the page shown and scaled like it: the window's children
    // carry its scale, the window itself none, and the framework scales a
    // dialog like the component it is centred on.
    juce::Component* pages[] = { stompView.get(), ampPanel.get(), cabView.get(), tunerView.get() };
    auto* page = currentPage >= 0 && currentPage < 4 ? pages[currentPage] : nullptr;
    midiDialog = MidiSettingsView::launch (*grivoProcessor.midiControl, page != nullptr ? *page : static_cast<juce::Component&> (*this));
}
