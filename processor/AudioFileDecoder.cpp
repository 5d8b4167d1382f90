// Outside audio is decoded in the decoder program, never in this process
// (decoder/DecoderClient.h); this is the framework's face of it.
#include "processor/AudioFileDecoder.h"

#include "decoder/DecoderClient.h"

#include <algorithm>
#include <new>

namespace grivo
{
namespace
{
DecodedAudio fromDecoded (const decoder::Decoded& in)
{
    DecodedAudio out;
    out.sampleRate = in.sampleRate;
    out.fileChannels = in.fileChannels;
    out.fileFrames = in.fileFrames;
    out.refusal = juce::String::fromUTF8 (in.refusal.data(), (int) in.refusal.size());
    out.transient = in.transient;
    out.kind = in.kind;
    if (in.decoded() && in.channels > 0 && in.frames > 0)
    {
        out.samples.setSize (in.channels, (int) in.frames);
        for (int ch = 0; ch < in.channels; ++ch)
            std::copy_n (in.channel (ch), (size_t) in.frames, out.samples.getWritePointer (ch));
    }
    return out;
}

// The host's own memory ran out: nothing is said of the file.
DecodedAudio refusedForMemory() { return fromDecoded (decoder::outOfMemory (true)); }
} // namespace

DecodedAudio decodeAudioFile (const void* data, std::size_t size, const AudioFileBounds& bounds)
{
    try
    {
        return fromDecoded (decoder::decodeInChild (data, size, bounds));
    }
    catch (const std::bad_alloc&)
    {
        return refusedForMemory();
    }
}

DecodedAudio describeAudioFile (const void* data, std::size_t size)
{
    try
    {
        return fromDecoded (decoder::describeInChild (data, size));
    }
    catch (const std::bad_alloc&)
    {
        return refusedForMemory();
    }
}

int audioFileChannels (const juce::MemoryBlock& bytes)
{
    return juce::jmin (describeAudioFile (bytes.getData(), bytes.getSize()).fileChannels, 65535);
}
} // namespace grivo
