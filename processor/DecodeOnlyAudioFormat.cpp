/*
 * Lets decoders seek a JUCE stream with C-style offsets and hand over interleaved floats per
 * channel.
 */
#include "processor/DecodeOnlyAudioFormat.h"

#include <cstdio>

juce::int64 DecodeOnlyAudioFormat::seekStream (juce::InputStream& in, juce::int64 offset, int whence)
{
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += in.getPosition();
    else if (whence == SEEK_END)
    {
        const auto total = in.getTotalLength();
        // A negative total means the length is unknown, so no end-relative target exists.
        if (total < 0)
            return -1;
        target += total;
    }
    if (target < 0 || ! in.setPosition (target))
        return -1;
    return in.getPosition();
}

void DecodeOnlyAudioFormat::deinterleave (const float* interleaved, int channels, int frames,
                                          int* const* destChannels, int numDestChannels, int offset)
{
    for (int ch = 0; ch < numDestChannels; ++ch)
    {
        if (destChannels[ch] == nullptr)
            continue;
        // The int pointers carry 32-bit float samples here; the bits are stored unconverted.
        auto* dest = reinterpret_cast<float*> (destChannels[ch]) + offset;
        // Two source channels feed destinations 0, 1, 2 from 0, 1, 1; channels must be at least 1.
        const int source = juce::jmin (ch, channels - 1);
        for (int i = 0; i < frames; ++i)
            dest[i] = interleaved[(size_t) (i * channels + source)];
    }
}
