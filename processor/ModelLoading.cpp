// Bringing user files into the chain: neural models from their document
// text, impulse responses from their file bytes.
#include "processor/GrivoProcessor.h"
#include "processor/OpusAudioFormat.h"
#include "processor/UserFiles.h"

#include "amp/models/NamModel.h"
#include "nam/document_guards.h"
#include "nam/get_dsp.h"

#include <nlohmann/json.hpp>

namespace
{
// Turns a neural model's document text, or an impulse response's file bytes, into something the
// running chain can play. Both loaders do the parsing, building and decoding on local objects
// first, and install the result only once that has succeeded. After that they record the name,
// path and source data and, when asked, move the cabinet parameter to suit. The model loader
// reports failure as a message and success as an empty string, while the impulse response loaders
// return a bool.
constexpr juce::int64 maxImpulseResponseSamples = 16777216;

// The parsed document is emptied from its leaves before it is destroyed, so
// that leaving the load after an allocation failure cannot end the process.
struct ReleasedOnExit
{
    // Only a reference, so the document must outlive this object.
    nlohmann::json& document;
    ~ReleasedOnExit() { nam::guard::release_document (document); }
};

// Builds one channel's model and prewarms it at the model's own rate.
std::unique_ptr<nam::DSP> buildModel (const nlohmann::json& document)
{
    // A null result is passed on for the caller to report, while a model of the wrong shape throws
    // and is reported through the caller's catch.
    auto model = nam::get_dsp (document);
    if (model == nullptr)
        return nullptr;
    // The capture amplifier drives exactly one channel each way.
    if (model->NumInputChannels() != 1 || model->NumOutputChannels() != 1)
        throw std::runtime_error ("the model must have one input and one output channel");
    // Prewarming runs the network until its start-up transient has settled. Doing it here puts
    // that cost on the loading thread and not on the first audio block.
    model->ResetAndPrewarm (amp::NamModel::usableModelRate (model->GetExpectedSampleRate()), amp::NamModel::maxModelPiece);
    return model;
}

// The readers in the order they are offered a file.
juce::AudioFormatManager& impulseResponseFormats()
{
    static juce::AudioFormatManager formats;
    // The initialiser of a function-level static runs once even when several threads arrive
    // together, so the formats are registered a single time. The manager owns the format objects.
    static const bool registered = []
    {
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);
        formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
        formats.registerFormat (new OpusAudioFormat(), false);
        formats.registerFormat (new juce::MP3AudioFormat(), false);
       #if JUCE_WINDOWS && JUCE_USE_WINDOWS_MEDIA_FORMAT
        formats.registerFormat (new juce::WindowsMediaAudioFormat(), false);
       #endif
        return true;
    }();
    juce::ignoreUnused (registered);
    return formats;
}
} // namespace

juce::String GrivoProcessor::loadNamFromText (const juce::String& text, const juce::File& file, bool chooseCabinet)
{
    auto* left = dynamic_cast<amp::NamModel*> (findAmp ("nam"));
    if (left == nullptr)
        return "NAM is not available in this build.";

    juce::String gearType;
    try
    {
        // Parsed in place under the loader's nesting and memory bounds; an
        // allocation failure anywhere below is a refusal like any other.
        const auto* utf8 = text.toRawUTF8();
        // The pointers lead into text's own storage, which stays valid for the whole parse.
        auto document = nam::guard::parse_document (utf8, utf8 + text.getNumBytesAsUTF8());
        // Declared after the document and therefore destroyed before it, on every way out of this
        // block, exceptions included.
        const ReleasedOnExit release { document };
        if (! document.is_object())
            return "Could not read this model.";

        // Both channels' models are built and prewarmed before either is
        // installed, so a failure leaves the running setting as it was.
        auto leftModel = buildModel (document);
        if (leftModel == nullptr)
            return "Could not read this model.";
        // NaN stands for a model that states no loudness, since any ordinary number would look
        // like a measured one.
        const double loudness = leftModel->HasLoudness() ? leftModel->GetLoudness() : std::nan ("");

        // Without a right-hand amplifier only the left model is built. When there is one, failing
        // to build its model abandons the whole load, so the two channels cannot end up with
        // different captures.
        auto* right = namRight();
        std::unique_ptr<nam::DSP> rightModel;
        if (right != nullptr)
        {
            rightModel = buildModel (document);
            if (rightModel == nullptr)
                throw std::runtime_error ("the model could not be built for the right channel");
        }

        // The gear type is optional, so each level is checked for presence and kind before it is
        // read. The string copy can run out of memory, which is why it comes before the models are
        // installed.
        if (const auto meta = document.find ("metadata"); meta != document.end() && meta->is_object())
            if (const auto gear = meta->find ("gear_type"); gear != meta->end() && gear->is_string())
                gearType = juce::String::fromUTF8 (gear->get<std::string>().c_str());

        left->setModel (std::move (leftModel), loudness);
        if (right != nullptr)
        {
            right->setModel (std::move (rightModel), loudness);
            right->suspended.store (false);
        }
    }
    catch (const std::bad_alloc&)
    {
        return "Could not load this model: there is not enough memory to load it";
    }
    catch (const std::exception& e)
    {
        return "Could not load this model: " + juce::String::fromUTF8 (e.what());
    }

    // Reached only after a successful load. Clearing the flags lets the new model run even if the
    // previous one had been suspended.
    namSuspended.store (false);
    left->suspended.store (false);
    namDisplayName = file.getFileNameWithoutExtension();
    namFile = file.getFullPathName();
    namText = text;
    parameters.state.setProperty ("namPath", file.getFullPathName(), nullptr);

    // A cabinet value of 11, the one a loaded impulse response selects, is left alone. Otherwise a
    // gear type containing "cab" in any letter case selects 12 and any other selects 4: "amp_cab"
    // gives 12, "amp" gives 4. A model without a gear type changes nothing.
    if (chooseCabinet && gearType.isNotEmpty())
        if (auto* cab = parameters.getParameter ("cab"))
            if ((int) cab->convertFrom0to1 (cab->getValue()) != 11)
                setAsGesture (*cab, gearType.containsIgnoreCase ("cab") ? 12.0f : 4.0f);

    return {};
}

bool GrivoProcessor::loadImpulseResponseData (const juce::MemoryBlock& bytes, const juce::File& file, bool chooseCabinet)
{
    if (bytes.isEmpty())
        return false;

    // The stream reads the caller's bytes without copying them, so they must outlive the reader,
    // which is local to this call.
    std::unique_ptr<juce::AudioFormatReader> reader (impulseResponseFormats().createReaderFor (
        std::make_unique<juce::MemoryInputStream> (bytes, false)));
    // The length is checked before the buffer is allocated, which bounds the memory and keeps the
    // casts to int exact. The limit is about 350 seconds at 48 kHz.
    if (reader == nullptr || reader->lengthInSamples < 1 || reader->lengthInSamples > maxImpulseResponseSamples
        || reader->sampleRate <= 0.0)
        return false;

    // Files with more than two channels are read as two.
    const int channels = juce::jlimit (1, 2, (int) reader->numChannels);
    juce::AudioBuffer<float> response (channels, (int) reader->lengthInSamples);
    if (! reader->read (&response, 0, (int) reader->lengthInSamples, 0, true, channels > 1))
        return false;

    // The buffer is moved away and must not be used afterwards. The file's own rate goes along so
    // that the convolution can resample the response to the rate it runs at.
    userIrConvolution.loadImpulseResponse (std::move (response), reader->sampleRate, juce::dsp::Convolution::Stereo::no,
                                           juce::dsp::Convolution::Trim::yes, juce::dsp::Convolution::Normalise::yes);

    // The caller may pass irData itself to reload what is already held, and then there is nothing
    // to copy.
    if (&bytes != &irData)
        irData = bytes;
    irFile = file.getFullPathName();
    irDisplayName = file.getFileNameWithoutExtension();
    irLoaded.store (true);
    parameters.state.setProperty ("irPath", file.getFullPathName(), nullptr);

    if (chooseCabinet)
        if (auto* cab = parameters.getParameter ("cab"))
            setAsGesture (*cab, 11.0f);
    return true;
}

bool GrivoProcessor::loadImpulseResponse (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile()
        || ! grivo::readUserFile (file, grivo::maxImpulseResponseFileBytes, bytes))
        return false;
    // A file opened this way always selects the user cabinet, whereas callers of
    // loadImpulseResponseData choose.
    return loadImpulseResponseData (bytes, file, true);
}

// Takes the value in the parameter's own units and converts it to the 0 to 1 range hosts use. The
// begin and end calls let a host record the change as one complete touch.
void GrivoProcessor::setAsGesture (juce::RangedAudioParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    parameter.endChangeGesture();
}
