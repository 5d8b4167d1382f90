// Architectures registered by name whose models are not built yet: a
// document naming one is refused with a plain message. Each line goes when
// its architecture's own source file arrives.

#include <stdexcept>
#include <string>

#include "nam/architectures.h"

#define NAM_PENDING_ARCHITECTURE(ns, name)                                                          \
    std::unique_ptr<nam::ModelConfig> nam::ns::create_config (const nlohmann::json&, double)        \
    {                                                                                               \
        throw std::runtime_error ("The " name " architecture is not available in this build.");     \
    }

NAM_PENDING_ARCHITECTURE (lstm, "LSTM")

NAM_PENDING_ARCHITECTURE (convnet, "ConvNet")

NAM_PENDING_ARCHITECTURE (linear, "Linear")

NAM_PENDING_ARCHITECTURE (sequential, "Sequential")

NAM_PENDING_ARCHITECTURE (container, "SlimmableContainer")
