#include "amp/models/Super59Model.h"

namespace amp
{

std::string Super59Model::description() const
{
    return "Late-60s British 100W: no master volume, jumpable channels, EL34";
}

std::vector<ParamSpec> Super59Model::params() const
{
    return {
        ParamSpec::knob ("presence", "PRESENCE"),
        ParamSpec::knob ("bass", "BASS"),
        ParamSpec::knob ("middle", "MIDDLE", 7.0f),
        ParamSpec::knob ("treble", "TREBLE", 6.0f),
        ParamSpec::knob ("vol1", "VOLUME I", 6.0f),
        ParamSpec::knob ("vol2", "VOLUME II", 7.0f),
        ParamSpec::choice ("ch", "INPUT", { "NORMAL", "HIGH TREBLE", "JUMPED" }, 2),
    };
}

} // namespace amp
