/*
 * Joins the shared head circuit to a voice whose bright shelf stays flat, with the bass knob
 * starting at 4 and treble at 7.
 */
#include "amp/models/SuperBass70Model.h"

namespace amp
{

namespace
{
const ModelFace& face()
{
    static const ModelFace f {
        "superbass70", "Super 92 70's", "70s British 100W bass head: the plexi's fatter, smoother sibling, no bright cap, EL34",
        superHeadKnobs (4.0f, 7.0f, { "I", "II", "JUMPED" }),
        superHeadPanel(), 7, 1, 3.0f
    };
    return f;
}
} // namespace

SuperBass70Model::SuperBass70Model() : SuperHeadModel (face(), kSuperBass70Voice) {}

} // namespace amp
