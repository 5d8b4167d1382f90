#include <mutex>

#include "nam/activations.h"
#include "nam/architectures.h"
#include "nam/registry.h"

namespace nam
{

// One explicit function rather than self-registering statics: a linker drops
// unreferenced objects of a static library, and with them such statics.
void register_builtins()
{
    static std::once_flag once;
    std::call_once (once, [] {
        activations::Activation::register_builtins();
        auto& registry = ConfigParserRegistry::instance();
        registry.RegisterParser ("WaveNet", wavenet::create_config);
        registry.RegisterParser ("LSTM", lstm::create_config);
        registry.RegisterParser ("ConvNet", convnet::create_config);
        registry.RegisterParser ("Linear", linear::create_config);
        registry.RegisterParser ("Sequential", sequential::create_config);
        registry.RegisterParser ("SlimmableContainer", container::create_config);
    });
}

} // namespace nam
