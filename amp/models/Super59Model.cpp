/*
 * Sets up the shared two-input head with the Super 59 voice and a face built once, on first use,
 * for all instances.
 */
#include "amp/models/Super59Model.h"

namespace amp
{

namespace
{
const ModelFace& face()
{
    static const ModelFace f {
        "super59", "Super 59", "Late-60s British 100W: no master volume, jumpable channels, EL34",
        superHeadKnobs (5.0f, 6.0f, { "NORMAL", "HIGH TREBLE", "JUMPED" }),
        superHeadPanel(), 5, 0, 3.0f
    };
    return f;
}
} // namespace

Super59Model::Super59Model() : SuperHeadModel (face(), kSuper59Voice) {}

} // namespace amp
