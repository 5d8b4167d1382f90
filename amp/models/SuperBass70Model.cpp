#include "amp/models/SuperBass70Model.h"

namespace amp
{

namespace
{
const ModelFace& face()
{
    static const ModelFace f {
        "superbass70", "Super 92 70's", "70s British 100W bass head: the plexi's fatter, smoother sibling, no bright cap, EL34",
        {
            ParamSpec::knob ("presence", "PRESENCE"),
            ParamSpec::knob ("bass", "BASS", 4.0f),
            ParamSpec::knob ("middle", "MIDDLE", 7.0f),
            ParamSpec::knob ("treble", "TREBLE", 7.0f),
            ParamSpec::knob ("vol1", "VOLUME I", 6.0f),
            ParamSpec::knob ("vol2", "VOLUME II", 7.0f),
            ParamSpec::choice ("ch", "INPUT", { "I", "II", "JUMPED" }, 2),
        },
        superHeadPanel(), 7, 1, 3.0f
    };
    return f;
}
} // namespace

SuperBass70Model::SuperBass70Model() : SuperHeadModel (face(), kSuperBass70Voice) {}

} // namespace amp
