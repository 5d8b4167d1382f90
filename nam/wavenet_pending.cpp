// Stand-in until the WaveNet models are built.
#include <stdexcept>

#include "nam/architectures.h"

std::unique_ptr<nam::ModelConfig> nam::wavenet::create_config (const nlohmann::json&, double)
{
    throw std::runtime_error ("The WaveNet architecture is not available in this build.");
}
