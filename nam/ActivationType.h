#pragma once

// The activation functions a layer may take. A header of its own, a bare
// enumeration, so that the kernel rows (nam/simd), which include no inline
// code of the rest of the program, name them as the layers do.

namespace nam::activations
{

enum class ActivationType
{
    Tanh,
    Hardtanh,
    Fasttanh,
    ReLU,
    LeakyReLU,
    PReLU,
    Sigmoid,
    SiLU,
    Hardswish,
    LeakyHardtanh,
    Softsign
};

} // namespace nam::activations
