#pragma once

#include "amp/models/SuperHeadModel.h"

namespace amp
{

// "Super 92 70's": 70s British 100W bass head: the same circuit as the Super 59 with a fatter voicing and no bright cap.
class SuperBass70Model : public SuperHeadModel
{
public:
    SuperBass70Model();
};

} // namespace amp
