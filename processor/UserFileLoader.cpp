// Bringing user files into the chain: neural models from their document
// text, impulse responses from their file bytes, from the player's choice or
// from a restored state's embedded copies and recorded paths.
#include "processor/UserFileLoader.h"

#include "processor/AudioFileDecoder.h"
#include "processor/DecoderRetryGate.h"
#include "processor/GrivoProcessor.h"
#include "processor/PackedCopy.h"
#include "processor/RecordedPath.h"
#include "text/DisplayText.h"
#include "files/UserFiles.h"

#include "amp/models/NamModel.h"
#include "nam/document_guards.h"
#include "nam/get_dsp.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

namespace
{
constexpr juce::int64 maxImpulseResponseSamples = 16777216;

// The parsed document is emptied from its leaves before it is destroyed, so
// that leaving the load after an allocation failure cannot end the process.
struct ReleasedOnExit
{
    nlohmann::json& document;
    ~ReleasedOnExit() { nam::guard::release_document (document); }
};

// Rates a response file may give: below, a file's rate is damage or a trap
// (at 1 Hz, a thousand samples become fifty million at the session rate).
constexpr double minImpulseResponseRate = 8000.0, maxImpulseResponseRate = 768000.0;

// At most this many frames are decoded, whatever the file holds: 8 MB of
// samples (a 2.7 s response at 768 kHz, 43 s at 48 kHz).
constexpr int maxDecodedResponseFrames = 1 << 21;

// Samples are checked to lie well inside the float range: the convolution
// normalises by the sum of squares in float, which must stay finite.
constexpr float maxResponseMagnitude = 1.0e15f;

bool isUsableResponse (const float* samples, int n)
{
    for (int i = 0; i < n; ++i)
        if (! (std::abs (samples[i]) <= maxResponseMagnitude)) // false for NaN too
            return false;
    return true;
}

// Frames of the output probe below, which the loader's work bound counts.
constexpr long long probeFrames = 16 * amp::NamModel::maxModelPiece;

// A capture's output above +60 dBFS for a full-scale input is no amplifier
// but damage: huge finite weights that the chain would pass on to the host.
constexpr float maxProbeOutput = 1000.0f;

// A full-scale signal of a guitar's range, to see whether a model's output
// stays finite (false when not) and within maxProbeOutput (a refusal when
// not): weights that are finite can still overflow.
bool outputIsFinite (nam::DSP& model)
{
    constexpr int frames = amp::NamModel::maxModelPiece;
    std::vector<float> in ((size_t) frames), out ((size_t) frames);
    const double rate = model.GetProcessingSampleRate() > 0.0 ? model.GetProcessingSampleRate() : 48000.0;
    int t = 0;
    float peak = 0.0f;
    for (int piece = 0; piece < probeFrames / frames; ++piece)
    {
        for (auto& x : in)
        {
            const double seconds = (double) t++ / rate;
            x = (float) std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 2000.0 * seconds) * seconds);
        }
        float* input = in.data();
        float* output = out.data();
        model.process (&input, &output, frames);
        for (float y : out)
        {
            if (! std::isfinite (y))
                return false;
            peak = std::max (peak, std::abs (y));
        }
    }
    if (peak > maxProbeOutput)
        throw std::runtime_error ("its output rises above +60 dBFS for a full-scale input");
    return true;
}

// Builds one channel's model and prewarms it at the model's own rate.
std::unique_ptr<nam::DSP> buildModel (const nlohmann::json& document)
{
    // The probe's frames count in the loader's bound on the work of a load,
    // checked before anything is built or run.
    nam::DspLoadOptions options;
    options.probe_frames = probeFrames;
    auto model = nam::get_dsp (document, options);
    if (model == nullptr)
        return nullptr;
    // The capture amplifier drives exactly one channel each way.
    if (model->NumInputChannels() != 1 || model->NumOutputChannels() != 1)
        throw std::runtime_error ("the model must have one input and one output channel");
    const double rate = amp::NamModel::usableModelRate (model->GetExpectedSampleRate());
    model->ResetAndPrewarm (rate, amp::NamModel::maxModelPiece);
    if (! outputIsFinite (*model))
        throw std::runtime_error ("its output is not a finite signal");
    // Back to rest after the probe.
    model->ResetAndPrewarm (rate, amp::NamModel::maxModelPiece);
    return model;
}

// The file's first channel as a response for the session rate: only what
// plays is decoded, the length the session rate allows taken to the file's
// rate. Refused (with the reason) when the file is no audio file of an
// accepted format, breaks the loader's bounds or holds samples the
// convolution cannot take. `gated`: a restore's or a preparation's decode,
// which the retry gate may answer without starting the decoder.
grivo::DecodedAudio decodeUserResponse (const juce::MemoryBlock& bytes, double sessionRate, bool gated)
{
    grivo::AudioFileBounds bounds;
    // A response has one or two channels; the convolution uses the first.
    bounds.maxChannels = 2;
    bounds.channelsToKeep = 1;
    bounds.minSampleRate = minImpulseResponseRate;
    bounds.maxSampleRate = maxImpulseResponseRate;
    bounds.maxFrames = maxImpulseResponseSamples;
    bounds.maxDecodedFrames = maxDecodedResponseFrames;
    bounds.maxDecodedSeconds = UserFileLoader::maxUserResponseSamples (sessionRate) / sessionRate;
    auto response = DecoderRetryGate::decode (bytes.getData(), bytes.getSize(), bounds, gated);
    if (response.decoded() && ! isUsableResponse (response.samples.getReadPointer (0), response.samples.getNumSamples()))
    {
        response.samples.setSize (0, 0);
        response.refusal = "its samples are not finite or far outside the float range";
    }
    return response;
}

// The trouble a refusal of the decode is: the host's memory, the
// circumstances (the copy waits), or the file's own.
grivo::FileTrouble troubleOf (const grivo::DecodedAudio& response)
{
    if (! response.transient)
        return grivo::FileTrouble::refused;
    return response.kind == grivo::decoder::RefusalKind::hostMemory ? grivo::FileTrouble::noMemory : grivo::FileTrouble::notNow;
}

// Whether the file playing is the one at a recorded path.
bool playsFrom (const juce::String& playingFile, const juce::String& path)
{
    const auto file = grivo::fileOnThisSystem (path);
    return playingFile.isNotEmpty() && file != juce::File() && playingFile == file.getFullPathName();
}

// Sets a parameter to a value in its own range as one host gesture.
void setAsGesture (juce::RangedAudioParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    parameter.endChangeGesture();
}
} // namespace

juce::String UserFileLoader::loadNamFromText (const juce::String& text, const juce::File& file, bool chooseCabinet)
{
    const auto load = loadCapture (text, file, chooseCabinet);
    if (load.loaded())
        endKept (keptNam, capturesNotice); // the player's file ends the session's waiting one
    return load.message;
}

UserFileLoader::FileLoad UserFileLoader::loadCapture (const juce::String& text, const juce::File& file, bool chooseCabinet)
{
    const auto refused = [] (const char* message, juce::String detail)
    {
        return FileLoad { FileTrouble::refused, message, std::move (detail) };
    };
    auto* left = dynamic_cast<amp::NamModel*> (processor.findAmp ("nam"));
    if (left == nullptr)
        return refused ("NAM is not available in this build.", "this build has no capture amplifier");

    juce::String gearType;
    try
    {
        // Parsed in place under the loader's nesting and memory bounds; an
        // allocation failure anywhere below is a refusal like any other.
        const auto* utf8 = text.toRawUTF8();
        const auto* end = utf8 + std::strlen (utf8); // its bytes, found faster than by counting characters
        nam::guard::check_probe_work_before_parse (utf8, end, probeFrames);
        auto document = nam::guard::parse_document (utf8, end);
        const ReleasedOnExit release { document };
        if (! document.is_object())
            return refused ("Could not read this model.", "it is no model document");

        // Both channels' models are built and prewarmed before either is
        // installed, so a failure leaves the running setting as it was.
        auto leftModel = buildModel (document);
        if (leftModel == nullptr)
            return refused ("Could not read this model.", "it is no model document");
        const double loudness = leftModel->HasLoudness() ? leftModel->GetLoudness() : std::nan ("");

        auto* right = processor.namRight();
        std::unique_ptr<nam::DSP> rightModel;
        if (right != nullptr)
        {
            rightModel = buildModel (document);
            if (rightModel == nullptr)
                throw std::runtime_error ("the model could not be built for the right channel");
        }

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
        // The host's memory, not the document: a later load may take it.
        return { FileTrouble::noMemory, "Could not load this model: there is not enough memory to load it", {} };
    }
    catch (const std::exception& e)
    {
        const auto why = juce::String::fromUTF8 (e.what());
        return { FileTrouble::refused, "Could not load this model: " + why, why };
    }

    processor.namSuspended.store (false);
    left->suspended.store (false);
    processor.namDisplayName = grivo::shownName (file.getFileNameWithoutExtension());
    processor.namFile = file.getFullPathName();
    processor.namText = text;
    processor.parameters.state.setProperty ("namPath", file.getFullPathName(), nullptr);

    if (chooseCabinet && gearType.isNotEmpty())
        if (auto* cab = processor.parameters.getParameter ("cab"))
            if ((int) cab->convertFrom0to1 (cab->getValue()) != 11)
                setAsGesture (*cab, gearType.containsIgnoreCase ("cab") ? 12.0f : 4.0f);

    return {};
}

int UserFileLoader::maxUserResponseSamples (double sessionRate)
{
    // The convolution's cost per second grows with the rate times the length
    // in samples (bench/chain/UserConvolutionBenchmark: about 2.3e-11 s of CPU
    // per sample and tap for two channels). This product keeps it near a
    // tenth of a core at every rate: 93,000 samples (1.9 s) at 48 kHz,
    // 23,000 (0.12 s) at 192 kHz.
    constexpr double budget = 4.5e9;
    const double rate = juce::jlimit (minImpulseResponseRate, maxImpulseResponseRate, sessionRate);
    return (int) (budget / rate);
}

void UserFileLoader::handOverUserResponse (grivo::DecodedAudio&& response, double sessionRate)
{
    const int frames = response.samples.getNumSamples();
    processor.chain.userIrConvolution.loadImpulseResponse (std::move (response.samples), response.sampleRate, true, true);
    processor.userIrCutForRate = sessionRate;
    processor.userIrSamples = frames;
}

bool UserFileLoader::handUserResponseToConvolution (const juce::MemoryBlock& bytes)
{
    try
    {
        const double sessionRate = processor.lastSampleRate;
        auto response = decodeUserResponse (bytes, sessionRate, true);
        if (! response.decoded())
            return false;
        handOverUserResponse (std::move (response), sessionRate);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false; // the convolution keeps the response it had
    }
}

bool UserFileLoader::loadImpulseResponseData (const juce::MemoryBlock& bytes, const juce::File& file, bool chooseCabinet)
{
    if (! loadResponse (bytes, file, chooseCabinet, false).loaded())
        return false;
    endKept (keptIr, responsesNotice); // the player's file ends the session's waiting one
    return true;
}

UserFileLoader::FileLoad UserFileLoader::loadResponse (const juce::MemoryBlock& bytes, const juce::File& file, bool chooseCabinet,
                                                       bool forSession)
{
    const FileLoad noMemory { FileTrouble::noMemory, {}, {} };
    try
    {
        const double sessionRate = processor.lastSampleRate;
        auto response = decodeUserResponse (bytes, sessionRate, forSession);
        if (! response.decoded())
            return { troubleOf (response), {}, response.refusal, response.kind };

        // Whatever allocates comes before the first change, so that running
        // out of memory anywhere in a load leaves the response playing, its
        // bytes, its names and the tree's path as they were.
        juce::MemoryBlock copy;
        if (&bytes != &processor.irData)
            copy = bytes;
        const auto path = file.getFullPathName();
        const auto name = file.getFileNameWithoutExtension();
        const bool hadPath = processor.parameters.state.hasProperty ("irPath");
        const juce::var oldPath = processor.parameters.state.getProperty ("irPath");
        processor.parameters.state.setProperty ("irPath", path, nullptr);
        try
        {
            handOverUserResponse (std::move (response), sessionRate);
        }
        catch (const std::bad_alloc&)
        {
            // Putting back a value the tree holds already allocates nothing.
            if (hadPath)
                processor.parameters.state.setProperty ("irPath", oldPath, nullptr);
            else
                processor.parameters.state.removeProperty ("irPath", nullptr);
            return noMemory;
        }

        if (&bytes != &processor.irData)
            processor.irData.swapWith (copy);
        processor.irFile = path;
        processor.irDisplayName = grivo::shownName (name);
        processor.irLoaded.store (true);
    }
    catch (const std::bad_alloc&)
    {
        return noMemory;
    }

    if (chooseCabinet)
        if (auto* cab = processor.parameters.getParameter ("cab"))
            setAsGesture (*cab, 11.0f);
    return {};
}

bool UserFileLoader::loadImpulseResponse (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile()
        || ! grivo::readUserFile (file, grivo::maxImpulseResponseFileBytes, bytes))
        return false;
    return loadImpulseResponseData (bytes, file, true);
}

void UserFileLoader::restoreFiles (EmbeddedFiles& embedded)
{
    restoreNeuralModel (embedded.capturePacked);
    restoreImpulseResponse (embedded.responsePacked);
}

void UserFileLoader::keepUnloadedCopies (const EmbeddedFiles& embedded)
{
    keepUnloadedCopy (embedded.capturePacked, "namPath", keptNam, capturesNotice);
    keepUnloadedCopy (embedded.responsePacked, "irPath", keptIr, responsesNotice);
}

juce::String UserFileLoader::keptCaptureCopy (const juce::String& path) const
{
    return keptNam.holdsCopy() && path.isNotEmpty() && path == keptNam.path ? keptNam.packed : juce::String();
}

juce::String UserFileLoader::keptResponseCopy (const juce::String& path) const
{
    return keptIr.holdsCopy() && path.isNotEmpty() && path == keptIr.path ? keptIr.packed : juce::String();
}

void UserFileLoader::keepUnloadedCopy (const juce::String& packed, const char* pathProperty, Kept& kept, FileNotice& notice)
{
    // Shares the texts the tree and the state hold, so allocates nothing
    // until the notice's name, which may go without. A copy under no path is
    // not kept: no save would name it, and none could end it.
    const auto path = processor.parameters.state.getProperty (pathProperty).toString();
    if (packed.isEmpty() || path.isEmpty())
        return;
    kept.packed = packed;
    kept.path = path;
    kept.bytes.reset();
    try
    {
        setNotice (notice, { FileTrouble::noMemory, grivo::recordedName (path, grivo::fileOnThisSystem (path)), {} });
    }
    catch (const std::bad_alloc&)
    {
    }
}

UserFileLoader::FileNotice UserFileLoader::captureNotice() const
{
    const juce::ScopedLock lock (noticeLock);
    return capturesNotice;
}

UserFileLoader::FileNotice UserFileLoader::responseNotice() const
{
    const juce::ScopedLock lock (noticeLock);
    return responsesNotice;
}

void UserFileLoader::setNotice (FileNotice& notice, FileNotice value)
{
    value.name = grivo::shownName (value.name); // a recorded name may be of any length and hold any characters
    const juce::ScopedLock lock (noticeLock);
    notice = std::move (value);
}

void UserFileLoader::endKept (Kept& kept, FileNotice& notice)
{
    kept = Kept();
    setNotice (notice, {});
}

namespace
{
// The notice's name when memory ran out while it was first made: tried once
// more, else the notice goes without.
juce::String nameOnceMore (const juce::String& name, const juce::String& path)
{
    if (name.isNotEmpty())
        return name;
    try
    {
        return grivo::recordedName (path, grivo::fileOnThisSystem (path));
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
} // namespace

// A file that comes back from its embedded copy keeps the path the state
// recorded, exactly, whatever that path means on this system: it plays, and
// the next save embeds it again under the same path. Whatever stops its
// load, memory running out anywhere included, ends here with the copy kept
// or dropped and the notice set.
bool UserFileLoader::loadKeptCapture (Kept copy)
{
    const auto load = [this] (const juce::MemoryBlock& bytes, const juce::String& recorded, const juce::File& file)
    {
        const auto name = grivo::recordedName (recorded, file);
        const auto text = juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
        if (text == processor.namText && recorded == processor.namFile)
            return FileLoad {}; // already playing
        auto result = loadCapture (text, file, false);
        if (result.loaded())
        {
            processor.parameters.state.setProperty ("namPath", recorded, nullptr);
            processor.namFile = recorded;
            processor.namDisplayName = grivo::shownName (name);
        }
        return result;
    };
    return loadKept (std::move (copy), load, keptNam, capturesNotice, processor.namFile);
}

bool UserFileLoader::loadKeptResponse (Kept copy)
{
    const auto load = [this] (const juce::MemoryBlock& bytes, const juce::String& recorded, const juce::File& file)
    {
        const auto name = grivo::recordedName (recorded, file);
        auto result = loadResponse (bytes, file, false, true);
        if (result.loaded())
        {
            processor.parameters.state.setProperty ("irPath", recorded, nullptr);
            processor.irFile = recorded;
            processor.irDisplayName = grivo::shownName (name);
        }
        return result;
    };
    return loadKept (std::move (copy), load, keptIr, responsesNotice,
                     processor.irLoaded.load() ? processor.irFile : juce::String());
}

bool UserFileLoader::loadKept (Kept copy, const CopyLoad& load, Kept& slot, FileNotice& notice, const juce::String& playingFile)
{
    FileLoad result { FileTrouble::noMemory, {}, {} };
    juce::String name;
    try
    {
        const auto file = grivo::fileOnThisSystem (copy.path);
        name = grivo::recordedName (copy.path, file);
        // Unpacked once; the bytes stay with the copy for every later try.
        auto unpacked = grivo::Unpacked::bytes;
        if (copy.bytes.isEmpty())
            unpacked = grivo::unpackCopy (copy.packed, copy.bytes);
        if (unpacked == grivo::Unpacked::absent)
            result = { FileTrouble::refused, {}, "its copy in the session is damaged", grivo::decoder::RefusalKind::damaged };
        else if (unpacked == grivo::Unpacked::bytes)
            result = load (copy.bytes, copy.path, file);
        if (result.loaded())
        {
            endKept (slot, notice);
            return true;
        }
    }
    catch (const std::bad_alloc&)
    {
        result = { FileTrouble::noMemory, {}, {} };
    }
    // A refusal of the circumstances keeps the copy for the next save and
    // the next try; moving the texts and the bytes allocates nothing.
    const bool keep = result.trouble != FileTrouble::refused;
    name = nameOnceMore (name, copy.path);
    bool meanwhile = false;
    try
    {
        meanwhile = keep && playsFrom (playingFile, copy.path);
    }
    catch (const std::bad_alloc&)
    {
    }
    slot = keep ? std::move (copy) : Kept();
    setNotice (notice, { result.trouble, name, result.detail, result.kind, meanwhile });
    return false;
}

void UserFileLoader::playedFromPath (Kept& kept, const juce::String& path, const char* pathProperty, FileNotice& notice)
{
    if (! kept.holdsCopy() || kept.path != path)
    {
        endKept (kept, notice);
        return;
    }
    // The session's copy waits and stays the one a save writes: the file
    // at its path plays meanwhile, under the path the state recorded.
    processor.parameters.state.setProperty (pathProperty, path, nullptr);
    FileNotice waiting;
    {
        const juce::ScopedLock lock (noticeLock);
        waiting = notice;
    }
    waiting.playingFromPath = true;
    setNotice (notice, std::move (waiting));
}

// A file read from its path that did not load for its circumstances is tried
// again from there at the next preparation, its path marked as kept without
// a copy (the state still names the path, so nothing is lost).
void UserFileLoader::loadCaptureFromPath (const juce::String& path, const juce::File& file, bool tellWhy)
{
    const auto load = loadCapture (grivo::readUserFileAsText (file, grivo::maxModelFileBytes), file, false);
    if (load.loaded())
    {
        playedFromPath (keptNam, path, "namPath", capturesNotice);
        return;
    }
    if (load.trouble != FileTrouble::refused && ! keptNam.holdsCopy())
        keptNam = { {}, path, {} };
    if (tellWhy)
        setNotice (capturesNotice, { load.trouble, file.getFileNameWithoutExtension(), load.detail });
}

void UserFileLoader::loadResponseFromPath (const juce::String& path, const juce::File& file, bool tellWhy)
{
    // The state's cabinet stays, whatever the load chooses.
    auto* cab = processor.parameters.getParameter ("cab");
    const float before = cab != nullptr ? cab->getValue() : 0.0f;
    FileLoad load { FileTrouble::refused, {}, "the file could not be read" };
    // Not read at all while the decoder could not take it anyway.
    grivo::DecodedAudio held;
    juce::MemoryBlock bytes;
    if (DecoderRetryGate::holds (held))
        load = { troubleOf (held), {}, held.refusal, held.kind };
    else if (grivo::readUserFile (file, grivo::maxImpulseResponseFileBytes, bytes))
        load = loadResponse (bytes, file, true, true);
    if (cab != nullptr)
        cab->setValueNotifyingHost (before);
    if (load.loaded())
    {
        playedFromPath (keptIr, path, "irPath", responsesNotice);
        return;
    }
    if (load.trouble != FileTrouble::refused && ! keptIr.holdsCopy())
        keptIr = { {}, path, {} };
    if (tellWhy)
        setNotice (responsesNotice, { load.trouble, file.getFileNameWithoutExtension(), load.detail, load.kind });
}

// A state that embeds no copy of its own, naming the path of a kept one,
// tries the kept one again (its bytes unpacked already); any other state
// ends it. Nothing here allocates.
UserFileLoader::Kept UserFileLoader::takeCopy (juce::String& embeddedPacked, const juce::String& path, Kept& kept,
                                               FileNotice& notice)
{
    Kept copy;
    if (embeddedPacked.isNotEmpty())
        copy = { embeddedPacked, path, {} };
    else if (kept.holdsCopy() && path == kept.path)
        copy = std::move (kept);
    embeddedPacked = {};
    endKept (kept, notice);
    return copy;
}

void UserFileLoader::restoreNeuralModel (juce::String& embeddedPacked)
{
    const auto path = processor.parameters.state.getProperty ("namPath").toString();
    const auto file = grivo::fileOnThisSystem (path);

    auto copy = takeCopy (embeddedPacked, path, keptNam, capturesNotice);
    const bool hadCopy = copy.holdsCopy();
    if (hadCopy && path.isNotEmpty() && loadKeptCapture (std::move (copy)))
        return;
    const bool onDisk = file != juce::File() && file.existsAsFile();
    if (onDisk && file.getFullPathName() != processor.namFile)
        loadCaptureFromPath (path, file, ! hadCopy);
    else if (path.isNotEmpty() && ! onDisk)
        processor.namDisplayName = grivo::shownName (grivo::recordedName (path, file)) + " (missing)";
}

void UserFileLoader::restoreImpulseResponse (juce::String& embeddedPacked)
{
    const auto path = processor.parameters.state.getProperty ("irPath").toString();
    const auto file = grivo::fileOnThisSystem (path);

    auto copy = takeCopy (embeddedPacked, path, keptIr, responsesNotice);
    const bool hadCopy = copy.holdsCopy();
    if (hadCopy && path.isNotEmpty() && loadKeptResponse (std::move (copy)))
        return;
    if (file != juce::File() && file.existsAsFile())
        loadResponseFromPath (path, file, ! hadCopy);
    else
    {
        processor.irLoaded.exchange (false);
        processor.irFile = {};
        processor.irDisplayName = {};
        processor.irData.reset();
    }
}

void UserFileLoader::retryKeptFiles()
{
    // A kept copy is tried again from the bytes it holds; the file at its
    // path, when it is not what plays already, only when the copy does not
    // load. A marked path alone is read again.
    const auto namPath = processor.parameters.state.getProperty ("namPath").toString();
    if (namPath.isNotEmpty() && namPath == keptNam.path)
    {
        const auto file = grivo::fileOnThisSystem (namPath);
        const bool onDisk = file != juce::File() && file.existsAsFile();
        if (keptNam.holdsCopy())
        {
            if (! loadKeptCapture (std::move (keptNam)) && onDisk && ! playsFrom (processor.namFile, namPath))
                loadCaptureFromPath (namPath, file, false);
        }
        else if (onDisk)
            loadCaptureFromPath (namPath, file, true);
    }
    const auto irPath = processor.parameters.state.getProperty ("irPath").toString();
    if (irPath.isNotEmpty() && irPath == keptIr.path)
    {
        const auto file = grivo::fileOnThisSystem (irPath);
        const bool onDisk = file != juce::File() && file.existsAsFile();
        if (keptIr.holdsCopy())
        {
            if (! loadKeptResponse (std::move (keptIr)) && onDisk
                && ! playsFrom (processor.irLoaded.load() ? processor.irFile : juce::String(), irPath))
                loadResponseFromPath (irPath, file, false);
        }
        else if (onDisk)
            loadResponseFromPath (irPath, file, true);
    }
}
