/*
 * Makes audio files in memory for tests, both well-formed ones and ones whose headers or bytes are
 * wrong on purpose. Encoders (JUCE's writers, LAME, libsndfile) produce the compressed and
 * ordinary formats, while small byte writers assemble WAV and AIFF headers and tags by hand.
 * Damaged variants start from an encoder's output and then have fixed byte positions overwritten,
 * so they depend on the layout of that output. Results are returned as memory blocks, and an
 * encoder that fails or an input that does not fit raises an exception.
 */
#include "AudioFileFixtures.h"
#include "HostileAudio.h"

#include <lame/lame.h>
#include <ogg/ogg.h>
#include <opus/opus.h>
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace testsupport
{
juce::AudioBuffer<float> makeImpulseResponse (int channels, int samples)
{
    return hostile::click (channels, samples);
}

juce::MemoryBlock encodeWithJuce (const juce::String& format, const juce::AudioBuffer<float>& buffer,
                                  double sampleRate, int bitsPerSample)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;
    int bits = 24;
    int quality = 0;
    if (format == "wav")
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else if (format == "aiff")
        audioFormat = std::make_unique<juce::AiffAudioFormat>();
    else if (format == "flac")
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else if (format == "ogg")
    {
        audioFormat = std::make_unique<juce::OggVorbisAudioFormat>();
        bits = 16;
        quality = 8;
    }
    else
        throw std::invalid_argument ("unknown format");

    // Zero or less keeps the format's default, 16 bits for Ogg and 24 for the others. A positive
    // value replaces either.
    if (bitsPerSample > 0)
        bits = bitsPerSample;

    juce::MemoryBlock bytes;
    {
        // The writer owns the stream once it has been created, but a failed creation leaves it
        // with the caller, hence the delete below. The inner scope matters: destroying the writer
        // finishes the file's header and destroys the stream, which trims the block to the bytes
        // written, before the block is returned.
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (
            stream, sampleRate, (unsigned int) buffer.getNumChannels(), bits, {}, quality));
        if (writer == nullptr)
        {
            delete stream;
            throw std::runtime_error ("no writer");
        }
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return bytes;
}

juce::MemoryBlock encodeOpus (const juce::AudioBuffer<float>& buffer)
{
    const auto bytes = hostile::opusLink (buffer, 960, 1234, 48000);
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

Mp3Stream encodeMp3Stream (const juce::AudioBuffer<float>& buffer, int sampleRate, bool variableBitRate, bool infoFrame)
{
    const int channels = buffer.getNumChannels();
    if (channels < 1 || channels > 2)
        throw std::invalid_argument ("mp3 takes one or two channels");
    lame_t lame = lame_init();
    if (lame == nullptr)
        throw std::runtime_error ("mp3 encoder");
    // These settings take effect in lame_init_params, so they have to come before it. Fixing the
    // output rate as well keeps LAME from picking another one and resampling.
    lame_set_in_samplerate (lame, sampleRate);
    lame_set_out_samplerate (lame, sampleRate);
    lame_set_num_channels (lame, channels);
    lame_set_mode (lame, channels == 1 ? MONO : JOINT_STEREO);
    if (variableBitRate)
    {
        lame_set_VBR (lame, vbr_default);
        lame_set_VBR_quality (lame, 4.0f);
    }
    else
    {
        lame_set_VBR (lame, vbr_off);
        // Rates from 32 kHz up are MPEG-1, which allows 192 kbit/s. The lower rates use MPEG-2 or
        // 2.5, whose Layer III bit rates end below that.
        lame_set_brate (lame, sampleRate >= 32000 ? 192 : 64);
    }
    lame_set_quality (lame, 5);
    lame_set_bWriteVbrTag (lame, infoFrame ? 1 : 0);
    if (lame_init_params (lame) < 0)
    {
        lame_close (lame);
        throw std::runtime_error ("mp3 encoder parameters");
    }

    const int n = buffer.getNumSamples();
    // LAME's worst case is 1.25 n + 7200 bytes for the encode call, and the flush may need another
    // 7200. For 2400 samples that makes 2400 + 600 + 14400 = 17400 bytes.
    std::vector<unsigned char> encoded ((size_t) (n + n / 4 + 7200 + 7200));
    const float* left = buffer.getReadPointer (0);
    // With one channel this is channel 0 again, so the right pointer is valid for mono too.
    const float* right = buffer.getReadPointer (channels - 1);
    // lame takes floats in the +-32768 range for this call.
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        l[(size_t) i] = 32767.0f * left[i];
        r[(size_t) i] = 32767.0f * right[i];
    }
    int size = lame_encode_buffer_float (lame, l.data(), r.data(), n, encoded.data(), (int) encoded.size());
    if (size >= 0)
    {
        // The flush writes the frames LAME still holds back, directly after the bytes so far. A
        // negative result from either call is an error code, and passing it on in size lets the
        // one check below cover both.
        const int tail = lame_encode_flush (lame, encoded.data() + size, (int) encoded.size() - size);
        size = tail < 0 ? tail : size + tail;
    }
    if (size < 0)
    {
        lame_close (lame);
        throw std::runtime_error ("mp3 encode");
    }
    // The Info frame at the start was a placeholder until the stream ended.
    if (infoFrame)
    {
        unsigned char tag[2880];
        // This has to follow the flush, because the frame holds totals of the finished stream. It
        // replaces the placeholder in place, so the stream keeps its length. A size of 0 means
        // there is no such frame, and the bytes are left alone.
        const size_t tagSize = lame_get_lametag_frame (lame, tag, sizeof (tag));
        if (tagSize > 0 && tagSize <= (size_t) size)
            std::memcpy (encoded.data(), tag, tagSize);
    }
    Mp3Stream stream;
    stream.bytes = juce::MemoryBlock (encoded.data(), (size_t) size);
    // These are read from the encoder's state, so they must be fetched before lame_close frees it.
    stream.frames = lame_get_frameNum (lame);
    stream.samplesPerFrame = lame_get_framesize (lame);
    stream.delay = lame_get_encoder_delay (lame);
    stream.padding = lame_get_encoder_padding (lame);
    lame_close (lame);
    return stream;
}

juce::MemoryBlock encodeMp3 (const juce::AudioBuffer<float>& buffer, int sampleRate)
{
    return encodeMp3Stream (buffer, sampleRate, false, true).bytes;
}

juce::MemoryBlock id3v1Tag()
{
    // The tag has a fixed layout of 128 bytes: title at 3, artist at 33, year at 93, genre in the
    // last byte. Zero filling ends the short texts and leaves the other fields empty.
    juce::MemoryBlock tag (128, true);
    auto* p = static_cast<char*> (tag.getData());
    std::memcpy (p, "TAG", 3);
    std::memcpy (p + 3, "Small Room", 10);
    std::memcpy (p + 33, "GRIVO", 5);
    std::memcpy (p + 93, "2024", 4);
    p[127] = (char) 255; // no genre
    return tag;
}

juce::MemoryBlock apeTag (bool withHeader)
{
    // One item: its value's size and flags, its key and a zero, its value.
    std::string item;
    const std::string value = "Small Room";
    const auto le32 = [] (std::string& to, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            to += (char) ((v >> (8 * i)) & 0xFF);
    };
    le32 (item, (std::uint32_t) value.size());
    le32 (item, 0);
    // The zero is added as a character, since inside a string literal it would end the text there.
    item += std::string ("Title") + '\0' + value;
    // The header and the footer: version 2000, the size of the items and the
    // footer, one item, flags (bit 31: a header is there; bit 29: this is it).
    const auto frame = [&] (bool header)
    {
        std::string f = "APETAGEX";
        le32 (f, 2000);
        // The header is not counted in this size. The item takes 4 + 4 + 5 + 1 + 10 = 24 bytes, so
        // the field says 56 with or without a header.
        le32 (f, (std::uint32_t) (item.size() + 32));
        le32 (f, 1);
        // With a header the flags are 0xA0000000 in the header and 0x80000000 in the footer. A tag
        // that has only a footer gets 0.
        le32 (f, (withHeader ? 0x80000000u : 0u) | (header ? 0x20000000u : 0u));
        // Eight reserved zero bytes bring the frame to the 32 bytes added to the size above.
        return f + std::string (8, '\0');
    };
    const std::string tag = (withHeader ? frame (true) : std::string()) + item + frame (false);
    return juce::MemoryBlock (tag.data(), tag.size());
}

juce::MemoryBlock lyrics3Tag (int version)
{
    std::string tag = "LYRICSBEGIN";
    if (version == 2)
    {
        // Fields of a three-letter name, five digits of size and the text.
        tag += "IND00003110LYR00017[00:00]Small Room";
        char size[7];
        // The size runs from LYRICSBEGIN to the end of the fields, leaving out itself and the end
        // mark, so it must be printed before they are added. Here it is 11 + 11 + 25 = 47, written
        // as 000047; six digits and the terminator fill the array exactly.
        std::snprintf (size, sizeof (size), "%06u", (unsigned) tag.size());
        tag += std::string (size) + "LYRICS200";
    }
    else
        tag += "[00:00]Small Room\r\nLYRICSEND";
    return juce::MemoryBlock (tag.data(), tag.size());
}

std::vector<std::pair<std::string, juce::MemoryBlock>> mp3Shapes()
{
    std::vector<std::pair<std::string, juce::MemoryBlock>> files;
    const auto joined = [] (std::initializer_list<juce::MemoryBlock> parts)
    {
        juce::MemoryBlock whole;
        for (const auto& part : parts)
            whole.append (part.getData(), part.getSize());
        return whole;
    };
    // Twelve streams: three sample rates, constant or variable bit rate, with or without the Info
    // frame. The variable ones are stereo and the constant ones mono, so both channel layouts
    // occur at each rate.
    for (const int rate : { 44100, 22050, 11025 })
        for (const bool vbr : { false, true })
            for (const bool info : { true, false })
            {
                const auto stream = encodeMp3Stream (makeImpulseResponse (vbr ? 2 : 1, 2400), rate, vbr, info);
                files.push_back ({ "mp3-" + std::to_string (rate) + (vbr ? "-vbr" : "-cbr") + (info ? "-info" : ""), stream.bytes });
            }
    // Without an Info frame, no frame count at the start tells a reader where the audio ends and
    // the tail begins.
    const auto stream = encodeMp3Stream (makeImpulseResponse (1, 2400), 44100, true, false).bytes;
    // Where an ID3v1 tag is combined with another, it comes last, because readers look for it in
    // the final 128 bytes of the file.
    const std::pair<const char*, juce::MemoryBlock> tails[] = {
        { "id3v1", id3v1Tag() },
        { "ape", apeTag (true) },
        { "ape-footer-only-id3v1", joined ({ apeTag (false), id3v1Tag() }) },
        { "lyrics3v2-id3v1", joined ({ lyrics3Tag (2), id3v1Tag() }) },
        { "lyrics3v1", lyrics3Tag (1) },
        { "zero-padding", juce::MemoryBlock (600, true) },
    };
    for (const auto& [name, tail] : tails)
        files.push_back ({ std::string ("mp3-tail-") + name, joined ({ stream, tail }) });
    files.push_back ({ "mp3-last-frame-cut", juce::MemoryBlock (stream.getData(), stream.getSize() - 100) });
    return files;
}

juce::MemoryBlock damagedMp3()
{
    auto bytes = encodeMp3 (makeImpulseResponse (1, 9600), 44100);
    // The 4th and the 113th byte changed: the first frame's header now says
    // joint stereo with intensity stereo in a mono stream, and one value of
    // the Info frame's seek table is off. The framework's decoder wrote past
    // a 576-value array decoding this in its intensity-stereo step.
    const std::pair<size_t, std::pair<juce::uint8, juce::uint8>> changes[] = { { 3, { 0xC4, 0x7F } }, { 112, { 0xCC, 0xFE } } };
    for (const auto& [offset, values] : changes)
    {
        // The old values are checked too, so that an encoder producing other bytes stops the test
        // instead of yielding some different damage. In the 4th byte the top two bits are the
        // channel mode: 0xC4 starts with 11, mono, and 0x7F with 01, joint stereo. The size test
        // comes first to keep the index in range.
        if (bytes.getSize() <= offset || (juce::uint8) bytes[offset] != values.first)
            throw std::runtime_error ("the encoder no longer writes the stream the damaged fixture was made from");
        bytes[offset] = (char) values.second;
    }
    return bytes;
}

namespace
{
// Writes the lowest `bytes` bytes of v, least significant first, and drops the rest: 48000
// (0xBB80) in four bytes becomes 80 BB 00 00.
void putLe (juce::MemoryOutputStream& out, juce::uint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.writeByte ((char) ((v >> (8 * i)) & 0xff));
}

// The same with the most significant byte first, as AIFF needs: 48000 in four bytes becomes 00 00
// BB 80.
void putBe (juce::MemoryOutputStream& out, juce::uint32 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.writeByte ((char) ((v >> (8 * i)) & 0xff));
}

// A 48 kHz WAV file up to its samples: `format` 1 is PCM, 3 float.
void putWavHeader (juce::MemoryOutputStream& out, int format, int channels, juce::uint32 frameBytes, int bits,
                   juce::uint32 dataBytes)
{
    out.write ("RIFF", 4);
    // Counts what follows this field: WAVE, the format chunk's header and 16 bytes, the data
    // chunk's header and the samples, which is 36 + dataBytes.
    putLe (out, 4 + 8 + 16 + 8 + dataBytes, 4);
    out.write ("WAVEfmt ", 8);
    putLe (out, 16, 4);
    putLe (out, (juce::uint32) format, 2);
    putLe (out, (juce::uint32) channels, 2);
    putLe (out, 48000, 4);
    putLe (out, 48000 * frameBytes, 4);
    putLe (out, frameBytes, 2);
    putLe (out, (juce::uint32) bits, 2);
    out.write ("data", 4);
    putLe (out, dataBytes, 4);
}

// A 48 kHz AIFF file up to its samples.
void putAiffHeader (juce::MemoryOutputStream& out, int channels, juce::uint32 frames, int bits, juce::uint32 dataBytes)
{
    out.write ("FORM", 4);
    // Counts what follows this field: AIFF, the COMM chunk (8 + 18), the SSND header, its two
    // four-byte fields and the samples, which is 46 + dataBytes.
    putBe (out, 4 + 8 + 18 + 8 + 8 + dataBytes, 4);
    out.write ("AIFFCOMM", 8);
    putBe (out, 18, 4);
    putBe (out, (juce::uint32) channels, 2);
    putBe (out, frames, 4);
    putBe (out, (juce::uint32) bits, 2);
    // 48000 as an 80-bit extended number: exponent 16383 + 15, mantissa
    // 48000 shifted to the top bit.
    putBe (out, 0x400E, 2);
    putBe (out, 0xBB800000, 4);
    // The lower half of the 64-bit mantissa, zero because 48000 fits in the upper half.
    putBe (out, 0, 4);
    out.write ("SSND", 4);
    putBe (out, 8 + dataBytes, 4);
    // The sample chunk's offset and block size, both zero; they are the 8 bytes added to its
    // length above.
    putBe (out, 0, 4);
    putBe (out, 0, 4);
}
} // namespace

juce::MemoryBlock wavWithChannels (int channels, int bits, int frames)
{
    const auto frameBytes = (juce::uint32) channels * (juce::uint32) (bits / 8);
    const auto dataBytes = frameBytes * (juce::uint32) frames;
    juce::MemoryOutputStream out;
    // 32 bits are declared as float, and other depths as PCM.
    putWavHeader (out, bits == 32 ? 3 : 1, channels, frameBytes, bits, dataBytes);
    // Seven is no multiple of a sample's 2, 3 or 4 bytes, so the nonzero byte falls on changing
    // positions within the samples.
    for (juce::uint32 i = 0; i < dataBytes; ++i)
        out.writeByte ((char) (i % 7 == 0 ? 1 : 0));
    return out.getMemoryBlock();
}

juce::MemoryBlock aiffWithChannels (int channels, int frames)
{
    // Two bytes per sample. Two channels of 1000 frames claim 4000 bytes, of which the loop below
    // writes 1500; a claim of up to 1500 bytes is written whole.
    const auto dataBytes = (juce::uint32) channels * 2 * (juce::uint32) frames;
    juce::MemoryOutputStream out;
    putAiffHeader (out, channels, (juce::uint32) frames, 16, dataBytes);
    // Cut short, as a damaged file is: the header still claims every frame.
    for (juce::uint32 i = 0; i < juce::jmin (dataBytes, (juce::uint32) 1500); ++i)
        out.writeByte ((char) (i % 5 == 0 ? 1 : 0));
    return out.getMemoryBlock();
}

juce::MemoryBlock twelveBitPcm (bool aiff, const std::vector<int>& values)
{
    const auto dataBytes = (juce::uint32) values.size() * 2;
    juce::MemoryOutputStream out;
    if (aiff)
        putAiffHeader (out, 1, (juce::uint32) values.size(), 12, dataBytes);
    else
        putWavHeader (out, 1, 1, 2, 12, dataBytes);
    // Twelve-bit samples sit in the top bits of a two-byte word, with the low four bits zero.
    // Multiplying by 16 does this for negative values too: 2047 becomes 0x7FF0 and -2048 becomes
    // 0x8000.
    for (const int v : values)
    {
        if (aiff)
            putBe (out, (juce::uint32) (v * 16) & 0xffff, 2);
        else
            putLe (out, (juce::uint32) (v * 16) & 0xffff, 2);
    }
    return out.getMemoryBlock();
}

namespace
{
// The in-memory file behind libsndfile's callbacks. The position may lie past the end, and only a
// write makes the file grow.
struct GrowingFile
{
    std::vector<unsigned char> bytes;
    sf_count_t position = 0;
};

sf_count_t growingLength (void* user) { return (sf_count_t) static_cast<GrowingFile*> (user)->bytes.size(); }
sf_count_t growingSeek (sf_count_t offset, int whence, void* user)
{
    auto& f = *static_cast<GrowingFile*> (user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.position : (sf_count_t) f.bytes.size();
    // A seek to before the start is refused and leaves the position unchanged.
    if (base + offset < 0)
        return -1;
    f.position = base + offset;
    return f.position;
}
sf_count_t growingRead (void* to, sf_count_t count, void* user)
{
    auto& f = *static_cast<GrowingFile*> (user);
    const auto size = (sf_count_t) f.bytes.size();
    // At or past the end this gives 0, which also keeps the subtraction from going negative.
    const sf_count_t n = f.position >= size ? 0 : std::min (count, size - f.position);
    if (n > 0)
        std::memcpy (to, f.bytes.data() + f.position, (size_t) n);
    f.position += n;
    return n;
}
sf_count_t growingWrite (const void* from, sf_count_t count, void* user)
{
    auto& f = *static_cast<GrowingFile*> (user);
    // Grows only as far as needed, so going back to rewrite a header keeps the samples behind it.
    // Writing 4 bytes at position 10 of an 8-byte file makes it 14 bytes long, with zeros at 8 and
    // 9.
    if ((size_t) (f.position + count) > f.bytes.size())
        f.bytes.resize ((size_t) (f.position + count));
    std::memcpy (f.bytes.data() + f.position, from, (size_t) count);
    f.position += count;
    return count;
}
sf_count_t growingTell (void* user) { return static_cast<GrowingFile*> (user)->position; }
} // namespace

juce::MemoryBlock encodeWithSndfile (int format, const juce::AudioBuffer<float>& buffer, int sampleRate, bool normalised)
{
    // libsndfile keeps a pointer to this object for its callbacks, so it has to live until
    // sf_close.
    GrowingFile file;
    SF_VIRTUAL_IO io { growingLength, growingSeek, growingRead, growingWrite, growingTell };
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = buffer.getNumChannels();
    info.format = format;
    SNDFILE* sf = sf_open_virtual (&io, SFM_WRITE, &info, &file);
    if (sf == nullptr)
        throw std::runtime_error (std::string ("libsndfile cannot write this format: ") + sf_strerror (nullptr));
    // When normalised, samples of +-1 are scaled to an integer format's full range. Otherwise the
    // floats are taken as the integer values themselves.
    sf_command (sf, SFC_SET_NORM_FLOAT, nullptr, normalised ? SF_TRUE : SF_FALSE);
    std::vector<float> interleaved ((size_t) buffer.getNumSamples() * (size_t) info.channels);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < info.channels; ++ch)
            interleaved[(size_t) (i * info.channels + ch)] = buffer.getSample (ch, i);
    // Counts frames, not single samples, so it compares directly with the buffer's length.
    const auto written = sf_writef_float (sf, interleaved.data(), buffer.getNumSamples());
    // Closing comes before the check so that the handle is released even when it throws, and
    // before the bytes are copied because closing completes the header.
    sf_close (sf);
    if (written != buffer.getNumSamples())
        throw std::runtime_error ("libsndfile wrote too little");
    return juce::MemoryBlock (file.bytes.data(), file.bytes.size());
}

juce::MemoryBlock withFlacFrameClaim (juce::MemoryBlock flac, juce::int64 frames)
{
    // "fLaC", the first block's header, then the stream information: its
    // 36-bit frame count ends at byte 26.
    if (flac.getSize() < 26 || std::memcmp (flac.getData(), "fLaC", 4) != 0 || (flac[4] & 0x7f) != 0)
        throw std::invalid_argument ("not a FLAC stream that starts with its stream information");
    auto* p = static_cast<unsigned char*> (flac.getData());
    // The upper half of byte 21 belongs to the bits per sample and is kept; the lower half takes
    // the count's top four bits. For 2^32 + 5 frames that half becomes 1 and the next four bytes
    // 00 00 00 05. Bits above the 36th are dropped.
    p[21] = (unsigned char) ((p[21] & 0xf0) | ((frames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        p[22 + i] = (unsigned char) (frames >> (8 * (3 - i)));
    return flac;
}
juce::MemoryBlock monoWav (int frames, double rate, float value, int bits)
{
    auto response = makeImpulseResponse (1, frames);
    // A value of 0 keeps the impulse response and does not ask for silence. Other values replace
    // each sample, giving a constant signal.
    if (value != 0.0f)
        for (int i = 0; i < frames; ++i)
            response.setSample (0, i, value);
    return encodeWithJuce ("wav", response, rate, bits);
}

// The FLAC writer takes only the rates of the format's subset: the stream's
// rate field (20 bits after the STREAMINFO block's first 10 bytes) is set
// afterwards.
juce::MemoryBlock flacClaimingRate (int frames, int rate)
{
    // Encoded at a rate the writer accepts; only the stream information is changed afterwards, not
    // the audio frames.
    auto bytes = encodeWithJuce ("flac", makeImpulseResponse (1, frames), 8000.0);
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    b[18] = (juce::uint8) (rate >> 12);
    b[19] = (juce::uint8) (rate >> 4);
    // The field ends in the upper half of this byte, and the lower half holds other fields and is
    // kept. A rate of 44100 (0x0AC44) is stored as 0A, C4 and an upper half of 4.
    b[20] = (juce::uint8) (((rate & 0x0f) << 4) | (b[20] & 0x0f));
    return bytes;
}
} // namespace testsupport
