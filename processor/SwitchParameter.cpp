/*
 * Host writes are rounded to 0 or 1 in one atomic, and a second atomic flags those that were
 * changed or refused. A timer later collects each switch's flag and sends the stored end back to
 * the host as a gesture.
 */
#include "processor/SwitchParameter.h"

#include <cmath>

SwitchParameter::SwitchParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, bool defaultOn)
    : juce::RangedAudioParameter (parameterId, parameterName),
      defaultValue (defaultOn ? 1.0f : 0.0f),
      value (defaultOn ? 1.0f : 0.0f)
{
}

float SwitchParameter::getValue() const { return value.load (std::memory_order_relaxed); }

// Called by the host's thread of the moment, the audio thread among them:
// stores and raises a flag, nothing more.
void SwitchParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
    {
        // Stays where it was, and says so.
        snappedUnreported.store (true, std::memory_order_release);
        return;
    }
    // 0.5 becomes 1 and 0.49 becomes 0, both flagged below; an exact 0 or 1 raises no flag.
    const float end = newValue >= 0.5f ? 1.0f : 0.0f;
    value.store (end, std::memory_order_relaxed);
    if (end != newValue)
        snappedUnreported.store (true, std::memory_order_release);
}

void SwitchParameter::reportSnappedValue()
{
    // Cleared before the value is read, so a write snapped during the report raises it again for
    // the next tick.
    if (! snappedUnreported.exchange (false, std::memory_order_acquire))
        return;
    beginChangeGesture();
    setValueNotifyingHost (getValue());
    endChangeGesture();
}

float SwitchParameter::getDefaultValue() const { return defaultValue; }

juce::String SwitchParameter::getText (float normalisedValue, int) const
{
    return normalisedValue >= 0.5f ? "On" : "Off";
}

float SwitchParameter::getValueForText (const juce::String& text) const
{
    const auto t = text.trim().toLowerCase();
    if (t == "on" || t == "yes" || t == "true")
        return 1.0f;
    if (t == "off" || t == "no" || t == "false")
        return 0.0f;
    // Other text counts by its leading integer: "2" is on, "0.7" and unknown words are off.
    return t.getIntValue() != 0 ? 1.0f : 0.0f;
}

SwitchParameter::Reporter::Reporter (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* parameter : parameters)
        if (auto* onOff = dynamic_cast<SwitchParameter*> (parameter))
            switches.push_back (onOff);
    if (! switches.empty())
        startTimer (20);
}

SwitchParameter::Reporter::~Reporter()
{
    // The base class would stop the timer only after the list is destroyed.
    stopTimer();
}

void SwitchParameter::Reporter::reportSnappedValues()
{
    for (auto* onOff : switches)
        onOff->reportSnappedValue();
}
