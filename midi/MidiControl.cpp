#include "midi/MidiControl.h"

#include "processor/GrivoProcessor.h"
#include "processor/UserFiles.h"

MidiControl::MidiControl (GrivoProcessor& p) : processor (p)
{
    lastValues.fill (-1);
    if (auto xml = grivo::readUserXmlFile (GrivoProcessor::getDataFolder().getChildFile ("MidiSettings.xml")))
    {
        if (xml->hasTagName ("MidiSettings"))
        {
            toggleMode = xml->getBoolAttribute ("toggleMode", false);
            for (int i = 0; i < 8; ++i)
                ccNumbers[(size_t) i] = juce::jlimit (-1, 127, xml->getIntAttribute ("cc" + juce::String (i), ccNumbers[(size_t) i]));
        }
    }
    rescanDevices();
    startTimer (20);
}

MidiControl::~MidiControl()
{
    stopTimer();
    for (auto& input : inputs)
        input->stop();
    inputs.clear();
    openIdentifiers.clear();
}

void MidiControl::rescanDevices()
{
    juce::StringArray available;
    const auto devices = juce::MidiInput::getAvailableDevices();
    for (const auto& device : devices)
        available.add (device.identifier);
    if (available == openIdentifiers)
        return;

    for (auto& input : inputs)
        input->stop();
    inputs.clear();
    openIdentifiers.clear();
    for (const auto& device : devices)
        if (auto input = juce::MidiInput::openDevice (device.identifier, this))
        {
            input->start();
            openIdentifiers.add (device.identifier);
            inputs.push_back (std::move (input));
        }
}

void MidiControl::stepPreset (int direction)
{
    const auto names = processor.getPresetNames();
    if (names.isEmpty())
        return;
    const int j = names.indexOf (processor.getCurrentPresetName());
    const int target = j >= 0 ? (j + direction + names.size()) % names.size() : (direction > 0 ? 0 : names.size() - 1);
    processor.loadPreset (names[target]);
}

void MidiControl::programChange (int program)
{
    const auto names = processor.getPresetNames();
    if (program >= 0 && program < names.size())
        processor.loadPreset (names[program]);
}

void MidiControl::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) {}

void MidiControl::timerCallback() {}
