// Stand-in until the slimmable WaveNet is built: a document that asks for
// one is refused plainly.
#include <stdexcept>

#include "nam/wavenet.h"

std::unique_ptr<nam::ModelConfig> nam::slimmable_wavenet::create_config (const nlohmann::json&, double)
{
    throw std::runtime_error ("The slimmable WaveNet is not available in this build.");
}
