#pragma once

#include "amp/models/SuperHeadModel.h"

namespace amp
{

// "Super 59": Late-60s British 100W head: no master volume, two inputs that can be jumped, EL34.
class Super59Model : public SuperHeadModel
{
public:
    Super59Model();
};

} // namespace amp
