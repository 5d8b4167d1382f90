// Model documents: the bytes of a model file, read the two ways the product
// reads them. First the runtime's own: the bounded document reader, the model
// builder and a few blocks of odd sizes through the built model, for faults
// inside the runtime. Then the processor's loader, as a user's file reaches
// it, and when it accepts the document, the capture amplifier playing it: a
// document the loader takes must play a finite signal, and must have built
// in the runtime too.
#include "tests/fuzz/FuzzProcessor.h"

#include "nam/document_guards.h"
#include "nam/get_dsp.h"
#include "files/UserFiles.h"

#include <cmath>
#include <vector>

namespace grivofuzz
{
namespace
{
// True when the runtime builds a model of the document.
bool buildAndRun (const std::uint8_t* data, std::size_t size)
{
    constexpr int maxBlock = 256;
    std::unique_ptr<nam::DSP> model;
    try
    {
        auto document = nam::guard::parse_document (reinterpret_cast<const char*> (data),
                                                    reinterpret_cast<const char*> (data + size));
        if (document.is_discarded() || ! document.is_object())
        {
            nam::guard::release_document (document);
            return false;
        }
        model = nam::get_dsp (document);
        nam::guard::release_document (document);
        if (model == nullptr)
            return false;
        // The rate the amplifier runs a model at: its own when usable.
        const double own = model->GetExpectedSampleRate();
        model->ResetAndPrewarm (own >= 8000.0 && own <= 96000.0 ? own : 48000.0, maxBlock);
    }
    catch (const std::exception&)
    {
        return false; // refused with a message: what the loader shows the user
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
    return true;
}

int captureAmpIndex (GrivoProcessor& p)
{
    for (size_t i = 0; i < p.ampInfos.size(); ++i)
        if (p.ampInfos[i].id == "nam")
            return (int) i;
    check (false, "the capture amplifier is in the list");
    return 0;
}
} // namespace

int model_document (const std::uint8_t* data, std::size_t size)
{
    const bool built = buildAndRun (data, size);

    auto& p = *prepared().processor;
    static const juce::File file = [] { startFramework(); return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Fuzz.nam"); }();
    check (writeFile (file, data, size), "the model file is written");
    const auto message = p.loadNamFromText (grivo::readUserFileAsText (file, grivo::maxModelFileBytes), file, false);
    if (message.isNotEmpty())
        return 0;
    check (built, "a document the loader accepts builds in the runtime");
    check (p.namFile == file.getFullPathName(), "the accepted model is the loaded one");

    // The capture amplifier with the model on a quiet guitar-like signal: the
    // loader has checked that the model's output is finite, so the chain must
    // not have to silence a chunk.
    auto* amp = p.parameters.getParameter ("amp");
    amp->setValueNotifyingHost (amp->convertTo0to1 ((float) captureAmpIndex (p)));
    const int resetsBefore = p.chain.chainResets.load();
    for (int i = 0; i < 8; ++i)
        runBlock (p, 0.1f);
    check (p.chain.chainResets.load() == resetsBefore, "an accepted model plays a finite signal");
    restoreInitialState();
    return 0;
}
} // namespace grivofuzz
