// Model documents: the JSON text a user loads, through the loader and, when
// it builds a model, a few blocks of processing, as the amplifier would run it.
#include "tests/fuzz/FuzzTarget.h"

#include "nam/get_dsp.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

namespace grivofuzz
{
int model_document (const std::uint8_t* data, std::size_t size)
{
    const auto document = nlohmann::json::parse (data, data + size, nullptr, false);
    if (document.is_discarded() || ! document.is_object())
        return 0;

    constexpr int maxBlock = 256;
    std::unique_ptr<nam::DSP> model;
    try
    {
        model = nam::get_dsp (document);
        if (model == nullptr)
            return 0;
        // The rate the amplifier runs a model at: its own when usable.
        const double own = model->GetExpectedSampleRate();
        model->ResetAndPrewarm (own >= 8000.0 && own <= 96000.0 ? own : 48000.0, maxBlock);
    }
    catch (const std::exception&)
    {
        return 0; // refused with a message: what the loader shows the user
    }

    const int inputs = model->NumInputChannels(), outputs = model->NumOutputChannels();
    check (inputs >= 1 && outputs >= 1, "a built model has channels");
    std::vector<std::vector<float>> in ((size_t) inputs, std::vector<float> (maxBlock)),
        out ((size_t) outputs, std::vector<float> (maxBlock));
    std::vector<float*> inPtr, outPtr;
    for (auto& c : in)
        inPtr.push_back (c.data());
    for (auto& c : out)
        outPtr.push_back (c.data());

    float phase = 0.0f;
    for (const int frames : { maxBlock, 1, 97, maxBlock, 0, 13 })
    {
        for (auto& c : in)
            for (int i = 0; i < frames; ++i)
                c[(size_t) i] = 0.4f * std::sin (phase += 0.03f);
        model->process (inPtr.data(), outPtr.data(), frames);
    }
    return 0;
}
} // namespace grivofuzz
