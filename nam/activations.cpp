/*
 * Turns an activation's name or JSON object into an ActivationConfig, then turns that config into
 * an object whose apply rewrites a float buffer in place. ActivationConfig::from_json resolves the
 * name and checks parameters, leaving unset optionals for those not given; get_activation reads
 * these and picks either a shared instance or a new one holding the parameters. The shared
 * instances are static objects that the _activations map points to without owning them. The map
 * must be filled before a lookup, so get_activation calls register_builtins first. The loops at
 * the end do the arithmetic, except for tanh, sigmoid and SiLU, which go to the SIMD kernels.
 */
#include "nam/activations.h"

#include "nam/simd/Kernels.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace nam::activations
{

namespace
{
template <typename T>
std::shared_ptr<Activation> make_singleton_ptr (T& instance)
{
    // The instance has static storage, so the deleter does nothing: the default one would call
    // delete on an object that never came from new.
    return std::shared_ptr<Activation> (&instance, [] (Activation*) {});
}

// One instance of each kind serves all callers that set no parameters. They are reached through
// base pointers, so changing a slope or limit on one would change it for every layer sharing it.
ActivationTanh _TANH;
ActivationHardTanh _HARD_TANH;
ActivationFastTanh _FAST_TANH;
ActivationReLU _RELU;
ActivationLeakyReLU _LEAKY_RELU (0.01f);
ActivationSigmoid _SIGMOID;
ActivationSwish _SWISH;
ActivationHardSwish _HARD_SWISH;
ActivationLeakyHardTanh _LEAKY_HARD_TANH (-1.0f, 1.0f, 0.01f, 0.01f);
ActivationPReLU _PRELU (0.01f);
ActivationSoftsign _SOFTSIGN;

const std::unordered_map<std::string, ActivationType>& nameTable()
{
    // Built on the first call rather than at program start, so a lookup doesn't depend on the
    // order in which static objects are initialised. Two spellings lead to LeakyHardtanh; matching
    // is otherwise exact, including case.
    static const std::unordered_map<std::string, ActivationType> table {
        { "Tanh", ActivationType::Tanh },
        { "Hardtanh", ActivationType::Hardtanh },
        { "Fasttanh", ActivationType::Fasttanh },
        { "ReLU", ActivationType::ReLU },
        { "LeakyReLU", ActivationType::LeakyReLU },
        { "PReLU", ActivationType::PReLU },
        { "Sigmoid", ActivationType::Sigmoid },
        { "SiLU", ActivationType::SiLU },
        { "Hardswish", ActivationType::Hardswish },
        { "LeakyHardtanh", ActivationType::LeakyHardtanh },
        { "LeakyHardTanh", ActivationType::LeakyHardtanh },
        { "Softsign", ActivationType::Softsign },
    };
    return table;
}

ActivationType typeForName (const std::string& name)
{
    const auto& table = nameTable();
    const auto it = table.find (name);
    if (it == table.end())
        throw std::runtime_error ("Unknown activation type: " + name);
    return it->second;
}

// The reader's numbers: a JSON number, or true/false as 1/0; anything else is
// the JSON library's own type error.
float numberOf (const nlohmann::json& v)
{
    return v.get<float>();
}
} // namespace

std::unordered_map<std::string, std::shared_ptr<Activation>> Activation::_activations;

void Activation::register_builtins()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the map is full, and later calls skip the work. The
    // keys must match the literals that get_activation passes to at(), which throws
    // std::out_of_range for a missing one.
    std::call_once (once, [] {
    _activations.emplace ("Tanh", make_singleton_ptr (_TANH));
    _activations.emplace ("Hardtanh", make_singleton_ptr (_HARD_TANH));
    _activations.emplace ("Fasttanh", make_singleton_ptr (_FAST_TANH));
    _activations.emplace ("ReLU", make_singleton_ptr (_RELU));
    _activations.emplace ("LeakyReLU", make_singleton_ptr (_LEAKY_RELU));
    _activations.emplace ("Sigmoid", make_singleton_ptr (_SIGMOID));
    _activations.emplace ("SiLU", make_singleton_ptr (_SWISH));
    _activations.emplace ("Hardswish", make_singleton_ptr (_HARD_SWISH));
    _activations.emplace ("LeakyHardtanh", make_singleton_ptr (_LEAKY_HARD_TANH));
    _activations.emplace ("PReLU", make_singleton_ptr (_PRELU));
    _activations.emplace ("Softsign", make_singleton_ptr (_SOFTSIGN));
    });
}

ActivationConfig ActivationConfig::simple (ActivationType type)
{
    ActivationConfig c;
    c.type = type;
    return c;
}

ActivationConfig ActivationConfig::from_json (const nlohmann::json& value)
{
    // The string form sets only the type. All optionals stay empty, and get_activation supplies
    // the defaults.
    if (value.is_string())
        return simple (typeForName (value.get<std::string>()));

    if (! value.is_object())
        throw std::runtime_error ("Invalid activation config: expected string or object");

    const auto typeIt = value.find ("type");
    if (typeIt == value.end())
        throw std::runtime_error ("Activation object is missing \"type\"");
    // Unknown names throw in typeForName, and a "type" that is not a string throws the JSON
    // library's type error, so the switch below sees only types from the table.
    ActivationConfig c = simple (typeForName (typeIt->get<std::string>()));

    // The fallback applies only when the key is absent. A key that is present with a null or a
    // string throws instead of quietly taking the default.
    auto numberOr = [&value] (const char* key, float fallback) {
        const auto it = value.find (key);
        return it == value.end() ? fallback : numberOf (*it);
    };

    switch (c.type)
    {
        case ActivationType::LeakyReLU:
            c.negative_slope = numberOr ("negative_slope", 0.01f);
            break;
        // A single "negative_slope" wins when both keys are present, and the list is then not even
        // read. With neither key both optionals stay empty, which get_activation turns into one
        // slope of 0.01. An empty list is refused because apply takes an index modulo the list's
        // length.
        case ActivationType::PReLU:
            if (value.contains ("negative_slope"))
                c.negative_slope = numberOf (value.at ("negative_slope"));
            else if (value.contains ("negative_slopes"))
            {
                c.negative_slopes = value.at ("negative_slopes").get<std::vector<float>>();
                if (c.negative_slopes->empty())
                    throw std::runtime_error ("PReLU \"negative_slopes\" must not be empty");
            }
            break;
        case ActivationType::LeakyHardtanh:
            c.min_val = numberOr ("min_val", -1.0f);
            c.max_val = numberOr ("max_val", 1.0f);
            c.min_slope = numberOr ("min_slope", 0.01f);
            c.max_slope = numberOr ("max_slope", 0.01f);
            break;
        case ActivationType::Tanh:
        case ActivationType::Hardtanh:
        case ActivationType::Fasttanh:
        case ActivationType::ReLU:
        case ActivationType::Sigmoid:
        case ActivationType::SiLU:
        case ActivationType::Hardswish:
        case ActivationType::Softsign:
            break; // no parameters
    }
    return c;
}

std::shared_ptr<Activation> Activation::get_activation (const ActivationConfig& config)
{
    register_builtins();
    auto shared = [] (const char* name) { return _activations.at (name); };
    // There is no default label, so a compiler that checks switches over enumerations can report a
    // newly added type that has no case here.
    switch (config.type)
    {
        case ActivationType::Tanh: return shared ("Tanh");
        case ActivationType::Hardtanh: return shared ("Hardtanh");
        case ActivationType::Fasttanh: return shared ("Fasttanh");
        case ActivationType::ReLU: return shared ("ReLU");
        case ActivationType::Sigmoid: return shared ("Sigmoid");
        case ActivationType::SiLU: return shared ("SiLU");
        case ActivationType::Hardswish: return shared ("Hardswish");
        case ActivationType::Softsign: return shared ("Softsign");
        // A given slope needs an object of its own, since the shared instance is fixed at 0.01.
        case ActivationType::LeakyReLU:
            if (config.negative_slope.has_value())
                return std::make_shared<ActivationLeakyReLU> (*config.negative_slope);
            return shared ("LeakyReLU");
        // PReLU gets a new instance each time, even with default slopes; the list takes precedence
        // over the single slope.
        case ActivationType::PReLU:
            if (config.negative_slopes.has_value())
                return std::make_shared<ActivationPReLU> (*config.negative_slopes);
            return std::make_shared<ActivationPReLU> (config.negative_slope.value_or (0.01f));
        case ActivationType::LeakyHardtanh:
            return std::make_shared<ActivationLeakyHardTanh> (config.min_val.value_or (-1.0f),
                                                              config.max_val.value_or (1.0f),
                                                              config.min_slope.value_or (0.01f),
                                                              config.max_slope.value_or (0.01f));
    }
    return nullptr;
}

// ---------------------------------------------------------------------------

// The transcendental ones go a whole vector at a time through the processor's
// row of kernels: a scalar tanhf or expf per value costs more than the
// products around it.
void ActivationTanh::apply (float* data, long size)
{
    simd::active_kernels().tanh (data, size);
}

void ActivationHardTanh::apply (float* data, long size)
{
    for (long i = 0; i < size; ++i)
    {
        const float x = data[i];
        // Both comparisons are false for NaN, so NaN passes through unchanged instead of being
        // clamped.
        data[i] = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    }
}

void ActivationFastTanh::apply (float* data, long size)
{
    for (long i = 0; i < size; ++i)
        data[i] = fast_tanh (data[i]);
}

void ActivationReLU::apply (float* data, long size)
{
    // NaN fails the comparison and becomes 0 here, unlike in the leaky forms, where it is
    // multiplied by the slope and stays NaN.
    for (long i = 0; i < size; ++i)
        data[i] = data[i] > 0.0f ? data[i] : 0.0f;
}

void ActivationLeakyReLU::apply (float* data, long size)
{
    for (long i = 0; i < size; ++i)
        data[i] = data[i] > 0.0f ? data[i] : data[i] * negative_slope;
}

// The emptiness check reads the member, because the parameter has already been moved from. At
// least one slope is the invariant that both apply overloads need for their modulo.
ActivationPReLU::ActivationPReLU (std::vector<float> slopes) : negative_slopes (std::move (slopes))
{
    if (negative_slopes.empty())
        throw std::invalid_argument ("PReLU needs at least one slope");
}

void ActivationPReLU::apply (Eigen::MatrixXf& matrix)
{
    // Row r is channel r. The layers refuse a slope list whose length is not
    // their channel count; the modulo only keeps a stray caller in bounds.
    const size_t count = negative_slopes.size();
    // Columns are the outer loop because Eigen stores matrices column by column by default, so
    // memory is walked in order.
    for (Eigen::Index c = 0; c < matrix.cols(); ++c)
        for (Eigen::Index r = 0; r < matrix.rows(); ++r)
        {
            const float slope = negative_slopes[static_cast<size_t> (r) % count];
            float& x = matrix (r, c);
            x = x > 0.0f ? x : x * slope;
        }
}

void ActivationPReLU::apply (float* data, long size)
{
    const size_t count = negative_slopes.size();
    for (long i = 0; i < size; ++i)
    {
        const float slope = negative_slopes[static_cast<size_t> (i) % count];
        data[i] = data[i] > 0.0f ? data[i] : data[i] * slope;
    }
}

void ActivationSigmoid::apply (float* data, long size)
{
    simd::active_kernels().sigmoid (data, size);
}

void ActivationSwish::apply (float* data, long size)
{
    simd::active_kernels().silu (data, size);
}

void ActivationHardSwish::apply (float* data, long size)
{
    for (long i = 0; i < size; ++i)
    {
        const float x = data[i];
        const float t = x + 3.0f;
        // Computes x * min(6, x + 3) / 6, with the division done as a multiplication. For x = 1
        // that is 4 * 1 / 6, about 0.667; for x = 5 the cap gives 6 * 5 / 6 = 5, so large inputs
        // pass through. A finite x below -3 gives a zero that keeps its negative sign.
        data[i] = t < 0.0f ? (x * 0.0f) * 0.16666667f : (std::min (6.0f, t) * x) * 0.16666667f;
    }
}

void ActivationLeakyHardTanh::apply (float* data, long size)
{
    // Outside the limits the line continues from the limit with its own slope, so there is no
    // jump. With the defaults, 3 becomes (3 - 1) * 0.01 + 1 = 1.02 and -2 becomes -1.01. Values
    // within the limits, and NaN, are not written at all.
    for (long i = 0; i < size; ++i)
    {
        const float x = data[i];
        if (x < min_val)
            data[i] = (x - min_val) * min_slope + min_val;
        else if (x > max_val)
            data[i] = (x - max_val) * max_slope + max_val;
    }
}

void ActivationSoftsign::apply (float* data, long size)
{
    // The divisor is at least 1, so zero input needs no special case; 3 gives 3 / 4 = 0.75.
    for (long i = 0; i < size; ++i)
        data[i] = data[i] / (std::fabs (data[i]) + 1.0f);
}

} // namespace nam::activations
