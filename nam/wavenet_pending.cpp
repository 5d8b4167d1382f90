// Stand-ins until the fixed-shape fast model and the slimmable WaveNet are
// built: every WaveNet document then takes the generic path, and a slimmable
// one is refused plainly.
#include <stdexcept>

#include "nam/wavenet.h"

bool nam::wavenet::a2_fast::is_a2_shape (const nlohmann::json&, int*)
{
    return false;
}

std::unique_ptr<nam::ModelConfig> nam::wavenet::a2_fast::create_a2_fast_config (const nlohmann::json&, double)
{
    throw std::runtime_error ("create_a2_fast_config: config does not match A2 shape");
}

std::unique_ptr<nam::ModelConfig> nam::slimmable_wavenet::create_config (const nlohmann::json&, double)
{
    throw std::runtime_error ("The slimmable WaveNet is not available in this build.");
}
