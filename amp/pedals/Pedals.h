#pragma once

// All 24 pedal types of the board.
#include "amp/pedals/DrivePedals.h"
#include "amp/pedals/DynamicsPedals.h"
#include "amp/pedals/FuzzBoostBass.h"
#include "amp/pedals/ModulationPedals.h"
