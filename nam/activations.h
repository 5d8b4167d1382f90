#pragma once

// Element-wise activation functions of the neural layers. Parameterless
// activations are shared by every layer of every model, so none holds
// per-use state; apply works in place and allocates nothing.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>

#include "nam/ActivationType.h"

namespace nam::activations
{

struct ActivationConfig
{
    ActivationType type = ActivationType::Tanh;
    std::optional<float> negative_slope;
    std::optional<std::vector<float>> negative_slopes;
    std::optional<float> min_val;
    std::optional<float> max_val;
    std::optional<float> min_slope;
    std::optional<float> max_slope;

    static ActivationConfig simple (ActivationType type);
    // A name, or an object with "type" and the type's parameters.
    static ActivationConfig from_json (const nlohmann::json& value);
};

class Activation
{
public:
    virtual ~Activation() = default;

    virtual void apply (Eigen::MatrixXf& matrix) { apply (matrix.data(), static_cast<long> (matrix.size())); }
    // Blocks are walked column by column, so a block of some rows of a
    // matrix changes exactly its own values.
    virtual void apply (Eigen::Block<Eigen::MatrixXf> block) { applyColumns (block.data(), block.rows(), block.cols(), block.outerStride()); }
    virtual void apply (Eigen::Block<Eigen::MatrixXf, -1, -1, true> block) { applyColumns (block.data(), block.rows(), block.cols(), block.outerStride()); }
    virtual void apply (float* data, long size) = 0;

    // Null for a type value outside the enumeration.
    static std::shared_ptr<Activation> get_activation (const ActivationConfig& config);

    // name -> shared instance; filled once by register_builtins().
    static std::unordered_map<std::string, std::shared_ptr<Activation>> _activations;
    static void register_builtins();

protected:
    void applyColumns (float* data, Eigen::Index rows, Eigen::Index cols, Eigen::Index stride)
    {
        if (rows == stride)
        {
            apply (data, static_cast<long> (rows * cols));
            return;
        }
        for (Eigen::Index c = 0; c < cols; ++c)
            apply (data + c * stride, static_cast<long> (rows));
    }
};

#define NAM_ACTIVATION_CLASS(Name)                 \
    class Name : public Activation                 \
    {                                              \
    public:                                        \
        using Activation::apply;                   \
        void apply (float* data, long size) override; \
    };

NAM_ACTIVATION_CLASS (ActivationTanh)
NAM_ACTIVATION_CLASS (ActivationHardTanh)
NAM_ACTIVATION_CLASS (ActivationFastTanh)
NAM_ACTIVATION_CLASS (ActivationReLU)
NAM_ACTIVATION_CLASS (ActivationSigmoid)
NAM_ACTIVATION_CLASS (ActivationSwish)
NAM_ACTIVATION_CLASS (ActivationHardSwish)
NAM_ACTIVATION_CLASS (ActivationSoftsign)
#undef NAM_ACTIVATION_CLASS

class ActivationLeakyReLU : public Activation
{
public:
    using Activation::apply;
    explicit ActivationLeakyReLU (float slope = 0.01f) : negative_slope (slope) {}
    void apply (float* data, long size) override;
    float negative_slope;
};

// One slope per channel (row); a single slope serves every row.
class ActivationPReLU : public Activation
{
public:
    using Activation::apply;
    explicit ActivationPReLU (float slope = 0.01f) : negative_slopes { slope } {}
    explicit ActivationPReLU (std::vector<float> slopes);
    void apply (Eigen::MatrixXf& matrix) override;
    void apply (float* data, long size) override;
    std::vector<float> negative_slopes;
};

class ActivationLeakyHardTanh : public Activation
{
public:
    using Activation::apply;
    ActivationLeakyHardTanh (float minVal = -1.0f, float maxVal = 1.0f, float minSlope = 0.01f, float maxSlope = 0.01f)
        : min_val (minVal), max_val (maxVal), min_slope (minSlope), max_slope (maxSlope) {}
    void apply (float* data, long size) override;
    float min_val, max_val, min_slope, max_slope;
};

// Single-value forms, used by the layers' fixed-shape paths and by tests.
inline float fast_tanh (float x)
{
    const float ax = x < 0.0f ? -x : x;
    const float x2 = x * x;
    const float inner = x + 0.8146427f * x * ax;
    return x * (2.4555075f + 2.4555075f * ax + (0.89322984f + 0.82122666f * ax) * x2)
           / (2.4450665f + (2.4450665f + x2) * (inner < 0.0f ? -inner : inner));
}

} // namespace nam::activations
