#pragma once

#include <string>
#include <utility>
#include <vector>

namespace amp
{

// One amplifier control as the host and the panel see it. The id keys stored
// state and presets, so it never changes once published; the label is the
// caption on the panel and the tail of the host parameter's name.
struct ParamSpec
{
    std::string id;
    std::string label;
    float min = 0.0f;
    float max = 10.0f;
    float defaultValue = 5.0f;
    std::vector<std::string> choices;   // empty for a continuous knob

    // Panel hints: how the amplifier panel draws this control.
    bool toggle = false;          // segmented choice drawn as a toggle
    bool centreMark = false;      // cut/boost knob whose centre is flat
    bool stackedSwitch = false;   // compact OFF/ON switch sharing a column with its neighbours
    bool choiceKnob = false;      // choice drawn as a stepped rotary knob

    static ParamSpec choice (std::string id, std::string label, std::vector<std::string> options, int defaultIndex)
    {
        ParamSpec p;
        p.id = std::move (id);
        p.label = std::move (label);
        p.choices = std::move (options);
        p.min = 0.0f;
        p.max = (float) p.choices.size() - 1.0f;
        p.defaultValue = (float) defaultIndex;
        return p;
    }

    static ParamSpec toggleSwitch (std::string id, std::string label)
    {
        auto p = choice (std::move (id), std::move (label), { "OFF", "ON" }, 0);
        p.toggle = true;
        return p;
    }

    // A continuous knob; 0 to 10 unless the model says otherwise.
    static ParamSpec knob (std::string id, std::string label, float defaultValue = 5.0f,
                           float min = 0.0f, float max = 10.0f)
    {
        ParamSpec p;
        p.id = std::move (id);
        p.label = std::move (label);
        p.min = min;
        p.max = max;
        p.defaultValue = defaultValue;
        return p;
    }
};

// Flag setters for the parameter lists, so that an entry reads as one line.
inline ParamSpec withCentreMark (ParamSpec p)  { p.centreMark = true; return p; }
inline ParamSpec stacked (ParamSpec p)         { p.stackedSwitch = true; return p; }
inline ParamSpec asChoiceKnob (ParamSpec p)    { p.choiceKnob = true; return p; }

// The option a choice value selects: nearest whole number, halves away from zero.
inline int choiceIndex (float value)
{
    return (int) (value < 0.0f ? value - 0.5f : value + 0.5f);
}

} // namespace amp
