/*
 * Builds JSON model documents whose weights come from a seeded generator, so a test can recreate
 * the same model from a few numbers. For a WaveNet, a spec is turned into a configuration, the
 * reference reader counts the weights that configuration takes, and that many are drawn. The other
 * helpers work on copies, changing one thing in a finished document and leaving the caller's
 * intact.
 */
#include "support/nam/ModelDocuments.h"

#include <random>

namespace namtest
{

// The values are drawn in order from one generator, so a longer run with the same seed and scale
// begins with the values of a shorter one.
std::vector<float> seededWeights (std::size_t count, std::uint32_t seed, float scale)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-scale, scale);
    std::vector<float> w (count);
    for (auto& v : w)
        v = dist (rng);
    return w;
}

std::vector<float> seededSignal (std::size_t count, std::uint32_t seed, float amplitude)
{
    // Changing the seed keeps a signal from being a scaled copy of the weights when a test passes
    // the same seed for both.
    return seededWeights (count, seed ^ 0x5eed5eedu, amplitude);
}

nlohmann::json document (const std::string& architecture, const nlohmann::json& config, const std::vector<float>& weights,
                         const std::string& version)
{
    nlohmann::json doc;
    doc["version"] = version;
    doc["architecture"] = architecture;
    doc["config"] = config;
    doc["weights"] = weights;
    return doc;
}

nlohmann::json withOneWeightMore (nlohmann::json doc)
{
    doc["weights"].push_back (0.125f);
    return doc;
}

nlohmann::json withOneWeightLess (nlohmann::json doc)
{
    // The array must hold at least one weight, as the index of the last one is computed from its
    // size.
    doc["weights"].erase (doc["weights"].size() - 1);
    return doc;
}

nlohmann::json without (nlohmann::json doc, const std::string& key)
{
    doc.erase (key);
    return doc;
}

nlohmann::json with (nlohmann::json doc, const std::string& key, nlohmann::json value)
{
    doc[key] = std::move (value);
    return doc;
}

// Depth 3 gives [[[]]]. The depth must be at least 1, since an empty text does not parse.
nlohmann::json nestedArrays (int depth)
{
    // Parsing is iterative in the JSON library, building by assignment is not.
    std::string text (static_cast<std::size_t> (depth), '[');
    text.append (static_cast<std::size_t> (depth), ']');
    return nlohmann::json::parse (text);
}

} // namespace namtest

#include "support/nam/WaveNetReference.h"

namespace namtest
{

const std::vector<int> kA2KernelSizes { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
// Paired by index with the kernel sizes, 23 entries each; the two kernels of 15 meet dilations 1
// and 13. A layer looks back (kernel - 1) * dilation frames, so the stack reaches 3 * 5 * 409 + 14
// * 14 = 6331 frames into the past.
const std::vector<int> kA2Dilations { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239 };

nlohmann::json waveNetConfig (const WaveNetSpec& spec)
{
    nlohmann::json config;
    nlohmann::json layers = nlohmann::json::array();
    for (const auto& a : spec.arrays)
    {
        nlohmann::json l;
        l["input_size"] = a.input_size;
        l["condition_size"] = a.condition_size;
        l["channels"] = a.channels;
        if (a.bottleneck > 0)
            l["bottleneck"] = a.bottleneck;
        // The legacy form has no place for a head kernel size or dilation, so those two fields of
        // the spec are dropped and the reference reads both as 1.
        if (a.legacy_head)
        {
            l["head_size"] = a.head_size;
            l["head_bias"] = a.head_bias;
        }
        else
            l["head"] = { { "out_channels", a.head_size }, { "kernel_size", a.head_kernel_size }, { "bias", a.head_bias }, { "head_dilation", a.head_dilation } };
        l["kernel_sizes"] = a.kernel_sizes;
        l["dilations"] = a.dilations;
        l["activation"] = a.activation;
        if (! a.gating_mode.is_null())
            l["gating_mode"] = a.gating_mode;
        if (! a.secondary_activation.is_null())
            l["secondary_activation"] = a.secondary_activation;
        if (a.groups_input != 1)
            l["groups_input"] = a.groups_input;
        if (a.groups_input_mixin != 1)
            l["groups_input_mixin"] = a.groups_input_mixin;
        l["layer1x1"] = { { "active", a.layer1x1 }, { "groups", a.layer1x1_groups } };
        if (a.head1x1)
            l["head1x1"] = { { "active", true }, { "out_channels", a.head1x1_out }, { "groups", a.head1x1_groups } };
        for (auto it = a.films.begin(); it != a.films.end(); ++it)
            l[it.key()] = it.value();
        if (! a.slimmable.is_null())
            l["slimmable"] = a.slimmable;
        layers.push_back (l);
    }
    config["layers"] = layers;
    if (! spec.head.is_null())
        config["head"] = spec.head;
    config["head_scale"] = spec.head_scale;
    if (spec.in_channels > 0)
        config["in_channels"] = spec.in_channels;
    if (! spec.condition_dsp.is_null())
        config["condition_dsp"] = spec.condition_dsp;
    return config;
}

// A condition_dsp in the spec is a document with weights of its own, which are not part of this
// count.
nlohmann::json waveNetDocument (const WaveNetSpec& spec, std::uint32_t seed, const std::string& version)
{
    const auto config = waveNetConfig (spec);
    const auto count = referenceWaveNetWeightCount (config);
    return document ("WaveNet", config, seededWeights (static_cast<std::size_t> (count), seed), version);
}

// Needs 20 weights: 2 for the input, 6 for the dilated convolution, 2 for the condition, 6 for the
// 1x1, 3 for the head and 1 for the head scale.
WaveNetSpec tinyWaveNet()
{
    WaveNetSpec s;
    s.arrays[0].channels = 2;
    s.arrays[0].kernel_sizes = { 1 };
    s.arrays[0].dilations = { 1 };
    return s;
}

WaveNetSpec usualWaveNet (int channels)
{
    WaveNetSpec s;
    ArraySpec first;
    first.channels = channels;
    // Must equal the second array's channels, because the first array's head output is added to
    // the head output of the second array's first layer: 8 channels give 4 and 4.
    first.head_size = channels / 2;
    first.kernel_sizes.assign (10, 3);
    first.dilations = { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 };
    first.activation = "Tanh";
    first.gating_mode = "none";
    first.head_bias = false;
    ArraySpec second = first;
    second.input_size = channels;
    second.channels = channels / 2;
    second.bottleneck = 0;
    second.head_size = 1;
    second.head_bias = true;
    // The second array's head input is its bottleneck: the first head size.
    s.arrays = { first, second };
    s.head_scale = 0.02f;
    return s;
}

WaveNetSpec mediumWaveNet()
{
    return usualWaveNet (8);
}

WaveNetSpec a2WaveNet (int channels)
{
    WaveNetSpec s;
    ArraySpec& a = s.arrays[0];
    a.channels = channels;
    a.bottleneck = channels;
    a.kernel_sizes = kA2KernelSizes;
    a.dilations = kA2Dilations;
    a.activation = nlohmann::json::array();
    // One activation object for each layer. The reader indexes this array by layer, so its length
    // has to follow the two lists above.
    for (int i = 0; i < 23; ++i)
        a.activation.push_back ({ { "type", "LeakyReLU" }, { "negative_slope", 0.01 } });
    a.head_size = 1;
    a.head_kernel_size = 16;
    a.head_bias = true;
    s.head_scale = 0.3f;
    return s;
}

} // namespace namtest
