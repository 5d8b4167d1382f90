#pragma once

#include "amp/AmpModel.h"

#include <memory>
#include <vector>

namespace amp
{

using AmpFactory = std::unique_ptr<AmpModel> (*)();

// The 15 amplifiers in menu order; a position is the value of the host's
// "amp" choice parameter, so the order is fixed for good.
const std::vector<AmpFactory>& ampFactories();

} // namespace amp
