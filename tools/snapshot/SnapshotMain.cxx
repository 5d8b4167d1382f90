// grivo-snapshot: draws the editor window into a PNG without a display, for
// looking at a page after a change.
//
//   grivo-snapshot [--page stomp|amp|cab|tuner|audio] [--scale S] [--lang en|ja]
//                  [--amp INDEX|ID] [--state FILE] [--board full|mixed|empty]
//                  [--first-type T] [--group G] [--rate HZ] [--set ID=VALUE]...
//                  [--chooser model|ir|state] [--level DB] --out FILE.png
//
//   --page   the page shown (default amp); audio: the standalone application's
//            audio settings dialog, title bar and all, over the amp page
//   --scale  window scale, 0.6 to 2 (default 1: 1100 x 540 pixels)
//   --lang   language of the window's texts (default en)
//   --amp    amplifier by list index or model id (default: the state's or the first)
//   --state  a session state (as the plug-in saves it, or a state file the
//            grivo-host tool saved) or a preset file (.grivopreset)
//   --board  full: all 16 slots hold pedals, slot i the type T + i (wrapping
//            after the 24th), switched on; mixed: the same with every second
//            pedal (slots 2, 4, ...) switched off; empty: no pedal at all
//   --first-type  the type of slot 1 for --board full or mixed (1 to 24, default 1)
//   --group  the group of four slots the pedalboard page scrolls to (1 to 4)
//   --rate   the sample rate the processor is prepared at before the window
//            opens (default: not prepared), e.g. one it refuses
//   --chooser model|ir|state  the window's file chooser open over the page
//   --level  the IN and OUT meters' peak in dB (e.g. -6), as while playing
//   --set    a parameter set to a value in its own units after the state and
//            the board, e.g. --set bypass=1 or --set block120.bright=1; may repeat
//
// Runs in a data folder of its own, so it reads and writes nothing of the
// user's settings or presets; the update check stays off.
#include "files/FileWriting.h"
#include "processor/GrivoProcessor.h"
#include "files/UserFiles.h"
#include "text/Localisation.h"
#include "app/AudioSettingsView.h"
#include "ui/editor/GrivoEditor.h"
#include "ui/pages/StompView.h"

#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
struct Options
{
    juce::String page = "amp", lang = "en", amp, state, board, out, chooser;
    float scale = 1.0f;
    juce::String rate; // empty: not prepared
    juce::String level; // empty: silent meters
    int firstType = 1, group = 0;
    juce::StringPairArray sets; // parameter id -> value, in the order given
};

int usage (const juce::String& problem)
{
    std::cerr << "grivo-snapshot: " << problem << "\n"
              << "usage: grivo-snapshot [--page stomp|amp|cab|tuner|audio] [--scale S] [--lang en|ja]\n"
                 "                      [--amp INDEX|ID] [--state FILE] [--board full|mixed|empty]\n"
                 "                      [--first-type T] [--group G] [--rate HZ] [--set ID=VALUE]...\n"
                 "                      [--chooser model|ir|state] [--level DB]\n"
                 "                      --out FILE.png\n";
    return 2;
}

bool parse (int argc, char** argv, Options& o, juce::String& problem)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (i + 1 >= argc)
        {
            problem = "missing value after " + arg;
            return false;
        }
        const juce::String value = juce::String::fromUTF8 (argv[++i]);
        if (arg == "--page") o.page = value;
        else if (arg == "--scale") o.scale = value.getFloatValue();
        else if (arg == "--lang") o.lang = value;
        else if (arg == "--amp") o.amp = value;
        else if (arg == "--state") o.state = value;
        else if (arg == "--out") o.out = value;
        else if (arg == "--board") o.board = value;
        else if (arg == "--first-type") o.firstType = value.getIntValue();
        else if (arg == "--group") o.group = value.getIntValue();
        else if (arg == "--rate") o.rate = value;
        else if (arg == "--level") o.level = value;
        else if (arg == "--chooser") o.chooser = value;
        else if (arg == "--set" && value.contains ("="))
            o.sets.set (value.upToFirstOccurrenceOf ("=", false, false), value.fromFirstOccurrenceOf ("=", false, false));
        else
        {
            problem = "unknown option " + arg;
            return false;
        }
    }
    if (o.out.isEmpty())
        problem = "no --out file";
    else if (! juce::StringArray ({ "stomp", "amp", "cab", "tuner", "audio" }).contains (o.page))
        problem = "unknown page " + o.page;
    else if (o.chooser.isNotEmpty() && ! juce::StringArray ({ "model", "ir", "state" }).contains (o.chooser))
        problem = "unknown chooser " + o.chooser;
    else if (o.lang != "en" && o.lang != "ja")
        problem = "unknown language " + o.lang;
    else if (! (o.scale >= 0.6f && o.scale <= 2.0f))
        problem = "scale must be 0.6 to 2";
    else if (o.board.isNotEmpty() && o.board != "full" && o.board != "mixed" && o.board != "empty")
        problem = "unknown board " + o.board;
    else if (o.firstType < 1 || o.firstType > 24)
        problem = "first type must be 1 to 24";
    else if (o.group < 0 || o.group > 4)
        problem = "group must be 1 to 4";
    return problem.isEmpty();
}

juce::File argumentFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// A preset file (the tree as XML text), the plug-in's own state (binary
// wrapped XML), or the grivo-host tool's state file (the host's wrapper with
// the component state inside).
bool applyState (GrivoProcessor& processor, const juce::File& file, juce::String& problem)
{
    juce::MemoryBlock bytes;
    if (! grivo::readUserFile (file, grivo::maxXmlFileBytes, bytes) || bytes.isEmpty())
    {
        problem = "cannot read " + file.getFullPathName();
        return false;
    }
    if (auto wrapped = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize()))
    {
        if (wrapped->hasTagName ("VST3PluginState"))
        {
            juce::MemoryBlock component;
            auto* child = wrapped->getChildByName ("IComponent");
            if (child == nullptr || ! component.fromBase64Encoding (child->getAllSubText()) || component.isEmpty())
            {
                problem = "no plug-in state inside " + file.getFullPathName();
                return false;
            }
            processor.setStateInformation (component.getData(), (int) component.getSize());
        }
        else
        {
            processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        }
        return true;
    }
    const auto xml = grivo::readUserXmlFile (file);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (processor.parameters.state.getType().toString()))
    {
        problem = file.getFullPathName() + " is neither a session state nor a preset";
        return false;
    }
    processor.applyStateXml (*xml, false);
    return true;
}

bool chooseAmp (GrivoProcessor& processor, const juce::String& which, juce::String& problem)
{
    int index = -1;
    for (size_t i = 0; i < processor.ampInfos.size(); ++i)
        if (processor.ampInfos[i].id == which)
            index = (int) i;
    if (index < 0 && which.containsOnly ("0123456789"))
        index = which.getIntValue();
    if (index < 0 || index >= (int) processor.ampInfos.size())
    {
        problem = "no amplifier " + which + "; ids:";
        for (const auto& info : processor.ampInfos)
            problem << " " << info.id;
        return false;
    }
    auto* amp = processor.parameters.getParameter ("amp");
    amp->setValueNotifyingHost (amp->convertTo0to1 ((float) index));
    return true;
}

void setRaw (GrivoProcessor& processor, const juce::String& id, float value)
{
    if (auto* p = processor.parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Every slot with a pedal of its own (knobs at 3, so the faces show turned
// knobs) or none; the page shows all 16 slots. `mixed` switches the pedals
// of the even slots off, so that on and off faces stand side by side.
void fillBoard (GrivoProcessor& processor, bool full, bool mixed, int firstType)
{
    for (int i = 0; i < 16; ++i)
    {
        const auto slot = "slot" + juce::String (i + 1);
        for (int k = 1; k <= 8; ++k)
            setRaw (processor, slot + ".k" + juce::String (k), full ? 3.0f : 5.0f);
        setRaw (processor, slot + ".on", mixed && i % 2 == 1 ? 0.0f : 1.0f);
        setRaw (processor, slot + ".type", full ? (float) ((firstType - 1 + i) % 24 + 1) : 0.0f);
    }
    processor.parameters.state.setProperty ("stompSlots", full ? 16 : 4, nullptr);
}

int run (const Options& o)
{
    juce::String problem;
    grivo::lang::setMode (o.lang == "ja" ? grivo::lang::japanese : grivo::lang::english);

    GrivoProcessor processor;
    if (o.state.isNotEmpty() && ! applyState (processor, argumentFile (o.state), problem))
        return usage (problem);
    if (o.amp.isNotEmpty() && ! chooseAmp (processor, o.amp, problem))
        return usage (problem);

    if (o.board.isNotEmpty())
        fillBoard (processor, o.board != "empty", o.board == "mixed", o.firstType);
    for (const auto& id : o.sets.getAllKeys())
    {
        if (processor.parameters.getParameter (id) == nullptr)
            return usage ("no parameter " + id);
        setRaw (processor, id, o.sets[id].getFloatValue());
    }
    if (o.rate.isNotEmpty())
        processor.prepareToPlay (o.rate.getDoubleValue(), 512);

    std::unique_ptr<GrivoEditor> editor (static_cast<GrivoEditor*> (processor.createEditor()));
    editor->setSize (juce::roundToInt (GrivoEditor::designWidth * o.scale),
                     juce::roundToInt (GrivoEditor::designHeight * o.scale));
    const bool audioSettings = o.page == "audio";
    const int page = audioSettings ? 1 : juce::StringArray ({ "stomp", "amp", "cab", "tuner" }).indexOf (o.page);
    juce::Button* buttons[] = { &editor->stompButton, &editor->ampButton, &editor->cabButton, &editor->tunerButton };
    buttons[page]->setToggleState (true, juce::dontSendNotification);
    editor->showPage (page);
    if (o.level.isNotEmpty())
    {
        const auto peak = juce::Decibels::decibelsToGain (o.level.getFloatValue());
        processor.inputPeak.store (peak);
        processor.outputPeak.store (peak);
    }
    // Two refresh ticks: the amplifier panel, the lists and the lamps as a
    // running window shows them.
    editor->timerCallback();
    editor->timerCallback();
    editor->stompView->timerCallback();
    if (o.group > 0)
    {
        auto& board = *editor->stompView;
        const auto& first = *board.slots[(size_t) (o.group - 1) * 4];
        board.viewport.setViewPosition (first.getX(), 0);
    }

    if (o.chooser == "model")
        editor->chooseNamModel();
    else if (o.chooser == "ir")
        editor->chooseImpulseResponse();
    else if (o.chooser == "state")
    {
        grivo::ChooserRequest request;
        request.kind = grivo::ChooserKind::state;
        request.saving = true;
        request.title = grivo::tr ("Save current state...").trimCharactersAtEnd (".");
        request.patterns = "*.xml";
        request.proposedName = "GRIVO state";
        editor->openFileChooser (request, {});
    }
    if (o.chooser.isNotEmpty())
        juce::Thread::sleep (200); // the list reads its folder

    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    if (audioSettings)
    {
        // The dialog as the standalone application opens it over the window,
        // at the window's scale, with the ALSA type's controls.
        juce::AudioDeviceManager devices;
        devices.getAvailableDeviceTypes();
        devices.setCurrentAudioDeviceType ("ALSA", true);
        juce::Value muted (true);
        const auto dialog = AudioSettingsView::createDialog (devices, 2, 2, &muted, o.scale, false);
        const auto picture = dialog->createComponentSnapshot (dialog->getLocalBounds(), true, o.scale);
        juce::Graphics g (image);
        g.drawImageAt (picture, (image.getWidth() - picture.getWidth()) / 2, (image.getHeight() - picture.getHeight()) / 2);
    }
    const auto out = argumentFile (o.out);
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, stream)
        || grivo::writeFileReplacing (out, stream.getData(), stream.getDataSize()).failed())
    {
        std::cerr << "grivo-snapshot: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "wrote " << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight()
              << ")\n";
    editor.reset();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    juce::String problem;
    if (! parse (argc, argv, options, problem))
        return usage (problem);

    // A data folder of its own, removed afterwards.
    const auto home = juce::File::createTempFile ("grivo-snapshot-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("GRIVO_NO_UPDATE_CHECK", "1", 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = run (options);
    }
    home.deleteRecursively();
    return result;
}
