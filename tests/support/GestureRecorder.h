#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Records every gesture start, value change and gesture end of a processor's
// parameters, in the order they reach the host, so that a test can check that
// one user action is exactly one begin/set/end gesture.
class GestureRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    enum class Kind { begin, value, end };

    struct Event
    {
        Kind kind;
        juce::String id;
        float normalised = 0.0f;
    };

    explicit GestureRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~GestureRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    std::vector<Event> events;

    void clear() { events.clear(); }

    // The events of one parameter, in order.
    std::vector<Event> of (const juce::String& id) const
    {
        std::vector<Event> result;
        for (const auto& e : events)
            if (e.id == id)
                result.push_back (e);
        return result;
    }

    // True when the parameter saw exactly one gesture with at least one value
    // change inside it and nothing outside it.
    bool oneGesture (const juce::String& id) const
    {
        const auto seen = of (id);
        if (seen.size() < 3 || seen.front().kind != Kind::begin || seen.back().kind != Kind::end)
            return false;
        for (size_t i = 1; i + 1 < seen.size(); ++i)
            if (seen[i].kind != Kind::value)
                return false;
        return true;
    }

private:
    static juce::String idOf (juce::AudioProcessorParameter* parameter)
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            return withId->paramID;
        return {};
    }

    juce::AudioProcessorParameter* parameterAt (int index) const
    {
        return processor.getParameters()[index];
    }

    void parameterValueChanged (int index, float value) override
    {
        events.push_back ({ Kind::value, idOf (parameterAt (index)), value });
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ({ starting ? Kind::begin : Kind::end, idOf (parameterAt (index)), 0.0f });
    }

    juce::AudioProcessor& processor;
};
