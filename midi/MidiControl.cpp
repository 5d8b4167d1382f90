#include "midi/MidiControl.h"

#include "amp/pedals/PedalDefs.h"
#include "files/FileWriting.h"
#include "files/UserFiles.h"
#include "text/Localisation.h"

#include <limits>

namespace
{
constexpr int drainPeriodMs = 20;
constexpr int ticksPerScan = 100; // a device scan every 2 s

// The value of parameter slotN.type that selects the Black Wah.
int blackWahType()
{
    static const int type = []
    {
        const auto& defs = pedalDefs();
        for (size_t i = 0; i < defs.size(); ++i)
            if (juce::String (defs[i].id) == "wah")
                return (int) i + 1;
        return -1;
    }();
    return type;
}

// The leading decimal number of an attribute (0 when there is none), held
// within the int range instead of wrapping like the framework's reader, so
// that a huge number clamps to 127 rather than landing on some other CC.
int leadingNumber (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        value = value * 10 + (int) (p.getAndAdvance() - '0');
        if (value > std::numeric_limits<int>::max())
        {
            value = std::numeric_limits<int>::max();
            break;
        }
    }
    return (int) (negative ? -value : value);
}
} // namespace

MidiControl::MidiControl (MidiTarget& p) : MidiControl (p, MidiDeviceSource::system()) {}

MidiControl::MidiControl (MidiTarget& p, std::unique_ptr<MidiDeviceSource> devices)
    : processor (p), deviceSource (std::move (devices))
{
    lastValue.fill (-1);
    load();
    rescanDevices();
    startTimer (drainPeriodMs);
}

MidiControl::~MidiControl()
{
    stopTimer();
    for (auto& input : inputs)
        input->stop();
    inputs.clear();
}

juce::File MidiControl::settingsFile()
{
    return grivo::dataFolder().getChildFile ("MidiSettings.xml");
}

void MidiControl::load()
{
    // The guarded reader refuses files that are not regular, too large, not
    // UTF-8 or too deeply nested; any of those leaves the defaults, and
    // nothing is written until the user changes the mapping.
    const auto xml = grivo::readSettingsXmlFile (settingsFile());
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("MidiSettings"))
        return;

    toggleMode = xml->getBoolAttribute ("toggleMode", toggleMode);
    for (int i = 0; i < numActions; ++i)
    {
        const auto name = "cc" + juce::String (i);
        if (xml->hasAttribute (name))
            cc[(size_t) i] = juce::jlimit (-1, 127, leadingNumber (xml->getStringAttribute (name)));
    }
}

void MidiControl::save() const
{
    juce::XmlElement root ("MidiSettings");
    root.setAttribute ("toggleMode", toggleMode ? "1" : "0");
    for (int i = 0; i < numActions; ++i)
        root.setAttribute ("cc" + juce::String (i), cc[(size_t) i]);
    // A failed write keeps the mapping in memory and the old file as it was;
    // there is nobody to tell but the log.
    const auto file = settingsFile();
    file.getParentDirectory().createDirectory(); // the first change on a new machine
    grivo::logFailedWrite (grivo::writeXmlFileReplacing (file, root));
}

void MidiControl::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // MIDI input thread: no allocation, no lock, nothing but the queue.
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();
    if (data == nullptr || size < 1)
        return;

    const auto status = data[0];
    const auto kind = status & 0xf0;
    if (kind != 0xb0 && kind != 0xc0)
        return;

    const auto first = size > 1 ? data[1] : (juce::uint8) 0;
    const auto second = size > 2 ? data[2] : (juce::uint8) 0;
    queue.push (grivo::packMidiEntry (status, first, second)); // dropped when full
}

void MidiControl::timerCallback()
{
    // A tick's preset steps and program changes only choose a preset; the
    // last choice loads once the queue is drained. A flood of steps then costs
    // one load and one write of the last preset per tick instead of one each.
    draining = true;
    queue.drain ([this] (std::uint32_t entry)
    {
        const auto status = (int) (entry & 0xff);
        const auto first = (int) ((entry >> 8) & 0x7f);
        const auto second = (int) ((entry >> 16) & 0x7f);
        if ((status & 0xf0) == 0xc0)
            handle (juce::MidiMessage (status, first));
        else
            handle (juce::MidiMessage (status, first, second));
    });
    draining = false;
    loadChosenPreset();

    if (++ticks >= ticksPerScan)
    {
        ticks = 0;
        rescanDevices();
    }
}

void MidiControl::handle (const juce::MidiMessage& message)
{
    // Channels are never compared: a number acts the same on every channel.
    if (message.isController())
    {
        const int num = message.getControllerNumber();
        const int v = message.getControllerValue();
        lastMessage = "CC " + juce::String (num) + " = " + juce::String (v)
                      + " (ch " + juce::String (message.getChannel()) + ")";

        if (learnIndex >= 0)
        {
            // A footswitch's release (a low value) is not learned, except for
            // the expression pedal, which may be anywhere when it is moved.
            if (v > 63 || toggleMode || learnIndex == expressionAction)
            {
                for (auto& entry : cc)
                    if (entry == num)
                        entry = -1;
                cc[(size_t) learnIndex] = num;
                save();
                learnIndex = -1;
            }
            return;
        }

        if (num == cc[(size_t) expressionAction])
        {
            run (expressionAction, v);
            return;
        }

        auto& previous = lastValue[(size_t) num];
        const int prev = previous;
        previous = v;
        if (! toggleMode && v <= 63)
            return;
        if (toggleMode && prev != -1 && v == prev)
            return;

        for (int i = 0; i < expressionAction; ++i)
            if (cc[(size_t) i] == num)
                run (i, v);
        return;
    }

    if (message.isProgramChange())
    {
        const int program = message.getProgramChangeNumber();
        lastMessage = "Program Change " + juce::String (program + 1)
                      + " (ch " + juce::String (message.getChannel()) + ")";

        // The number only ever indexes the preset list, never names a file.
        const auto& names = presetNames();
        if (program < names.size())
            choosePreset (names[program]);
    }
}

void MidiControl::run (int action, int value)
{
    // A chosen preset loads before a switch or the wah changes a parameter,
    // so that the change lands on the preset as it would have without the
    // waiting.
    if (action != 0 && action != 1 && action != 6)
        loadChosenPreset();

    switch (action)
    {
        case 0: stepPreset (+1); break;
        case 1: stepPreset (-1); break;
        case 2: case 3: case 4: case 5:
            if (auto* on = processor.footswitchParameters().getParameter ("slot" + juce::String (action - 1) + ".on"))
            {
                on->beginChangeGesture();
                on->setValueNotifyingHost (on->getValue() > 0.5f ? 0.0f : 1.0f);
                on->endChangeGesture();
            }
            break;
        case 6: tunerRequests.fetch_add (1); break;
        case expressionAction:
            for (int n = 1; n <= 16; ++n)
            {
                const auto prefix = "slot" + juce::String (n);
                const auto* type = processor.footswitchParameters().getRawParameterValue (prefix + ".type");
                if (type == nullptr || juce::roundToInt (type->load()) != blackWahType())
                    continue;
                // A continuous pedal sweep: values only, no gestures.
                if (auto* pedal = processor.footswitchParameters().getParameter (prefix + ".k1"))
                    pedal->setValueNotifyingHost ((float) value / 127.0f);
            }
            break;
        default: break;
    }
}

void MidiControl::stepPreset (int direction)
{
    const auto& names = presetNames();
    const int count = names.size();
    if (count == 0)
        return;

    const auto current = chosenPreset.has_value() ? *chosenPreset
                                                  : processor.footswitchParameters().state.getProperty ("presetName").toString();
    const int j = names.indexOf (current);
    int target = 0;
    if (j >= 0)
        target = ((j + direction) % count + count) % count;
    else
        target = direction > 0 ? 0 : count - 1;
    choosePreset (names[target]);
}

const juce::StringArray& MidiControl::presetNames()
{
    // Read once per tick while draining: the folder does not change between
    // the messages of one tick.
    if (! draining || ! presetNamesRead)
    {
        drainPresetNames = processor.getPresetNames();
        presetNamesRead = draining;
    }
    return drainPresetNames;
}

void MidiControl::choosePreset (const juce::String& name)
{
    if (draining)
        chosenPreset = name;
    else
        processor.loadPreset (name);
}

void MidiControl::loadChosenPreset()
{
    presetNamesRead = false;
    if (! chosenPreset.has_value())
        return;
    const auto name = *chosenPreset;
    chosenPreset.reset();
    processor.loadPreset (name);
}

void MidiControl::rescanDevices()
{
    const auto devices = deviceSource->availableDevices();
    juce::StringArray identifiers;
    for (const auto& device : devices)
        identifiers.add (device.identifier);

    if (identifiers != scannedIdentifiers)
    {
        for (auto& input : inputs)
            input->stop();
        inputs.clear();
        inputNames.clear();
        inputIdentifiers.clear();
        scannedIdentifiers = identifiers;
    }

    // With the list unchanged only the devices that refused to open are tried
    // again (another program may have been holding one); the open ones are
    // left alone. The inputs stay in the system's order.
    int position = 0;
    for (const auto& device : devices)
    {
        if (inputIdentifiers[position] == device.identifier)
        {
            ++position;
            continue;
        }
        if (auto input = deviceSource->open (device.identifier, *this))
        {
            input->start();
            inputNames.insert (position, device.name);
            inputIdentifiers.insert (position, device.identifier);
            inputs.insert (inputs.begin() + position, std::move (input));
            ++position;
        }
    }
}

juce::String MidiControl::actionName (int action)
{
    switch (action)
    {
        case 0: return grivo::tr ("Next preset");
        case 1: return grivo::tr ("Previous preset");
        case 2: case 3: case 4: case 5:
            return grivo::trf ("Pedal %1 on/off", juce::String (action - 1), {});
        case 6: return grivo::tr ("Tuner");
        case 7: return grivo::tr ("Wah pedal (expression)");
        default: return {};
    }
}
