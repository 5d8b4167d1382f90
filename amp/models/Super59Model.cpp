#include "amp/models/Super59Model.h"

namespace amp
{

namespace
{
const ModelFace& face()
{
    static const ModelFace f {
        "super59", "Super 59", "Late-60s British 100W: no master volume, jumpable channels, EL34",
        {
            ParamSpec::knob ("presence", "PRESENCE"),
            ParamSpec::knob ("bass", "BASS"),
            ParamSpec::knob ("middle", "MIDDLE", 7.0f),
            ParamSpec::knob ("treble", "TREBLE", 6.0f),
            ParamSpec::knob ("vol1", "VOLUME I", 6.0f),
            ParamSpec::knob ("vol2", "VOLUME II", 7.0f),
            ParamSpec::choice ("ch", "INPUT", { "NORMAL", "HIGH TREBLE", "JUMPED" }, 2),
        },
        superHeadPanel(), 5, 0, 3.0f
    };
    return f;
}
} // namespace

Super59Model::Super59Model() : SuperHeadModel (face(), kSuper59Voice) {}

} // namespace amp
