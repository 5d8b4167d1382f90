// The checks between an outside file and the decoder library: a leading ID3
// tag is skipped by its stated size before the format is chosen, so that a
// file behind it decodes as itself (and no other parser of the library sees
// it); an Ogg stream whose granule positions go backwards, wrap or leap is
// refused; and a decoded count beyond what the stream holds, or short of it,
// is refused.
#include "decoder/StreamChecks.h"
#include "decoder/AudioDecoding.h"
#include "decoder/DecoderClient.h"
#include "decoder/DecoderProtocol.h"
#include "support/AudioFileFixtures.h"
#include "support/HostileAudio.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

#ifdef __linux__
 #include <csignal>
 #include <chrono>
 #include <fstream>
 #include <iterator>
 #include <sstream>
 #include <poll.h>
 #include <sys/socket.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace stream_checks_test
{
namespace
{
namespace h = testsupport::hostile;

grivo::decoder::Decoded decode (const h::Bytes& bytes)
{
    grivo::decoder::Bounds bounds;
    bounds.channelsToKeep = 2;
    return grivo::decoder::decodeInProcess (bytes.data(), bytes.size(), bounds);
}

h::Bytes bytesOf (const juce::MemoryBlock& block) { return h::Bytes (static_cast<const char*> (block.getData()), block.getSize()); }

grivo::decoder::StreamFacts check (const h::Bytes& bytes)
{
    return grivo::decoder::checkStream (reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size());
}

// An ID3v2 tag stating `stated` bytes after its header, holding `body`
// bytes of padding.
h::Bytes id3 (std::size_t stated, std::size_t body, int version = 4, unsigned char flags = 0)
{
    h::Bytes tag ("ID3", 3);
    tag += (char) version;
    tag += '\0';
    tag += (char) flags;
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += (char) ((stated >> shift) & 0x7f);
    return tag + h::Bytes (body, '\0');
}

void expectSameSamples (const grivo::decoder::Decoded& a, const grivo::decoder::Decoded& b, const std::string& what)
{
    ASSERT_TRUE (a.decoded()) << what << ": " << a.refusal;
    ASSERT_TRUE (b.decoded()) << what << ": " << b.refusal;
    ASSERT_EQ (a.channels, b.channels) << what;
    ASSERT_EQ (a.frames, b.frames) << what;
    EXPECT_GT (a.frames, 0) << what;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        ASSERT_EQ (a.samples[i], b.samples[i]) << what << " sample " << i;
}

// What the decoder program answers for the bytes, when it answers within a
// small part of the host's bound of its own processor time (the library
// looping inside its open call costs a row that much and fails it, not the
// whole run); `failure` says why it did not.
struct ProgramAnswer
{
    grivo::decoder::Decoded decoded;
    std::string failure;
};

ProgramAnswer decodeInTheProgram (const h::Bytes& bytes)
{
    grivo::decoder::Bounds bounds;
    bounds.channelsToKeep = 2;
    ProgramAnswer answer;
#ifdef __linux__
    constexpr double cpuSeconds = 0.5;
    grivo::decoder::Request request;
    request.bounds = bounds;
    request.size = bytes.size();
    auto message = grivo::decoder::encodeRequestHeader (request);
    message.insert (message.end(), bytes.begin(), bytes.end());
    int ends[2];
    if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return { {}, "no socket" };
    const auto program = grivo::decoder::programPath();
    const pid_t child = fork();
    if (child == 0)
    {
        dup2 (ends[1], 0);
        dup2 (ends[1], 1);
        execl (program.c_str(), program.c_str(), (char*) nullptr);
        _exit (127);
    }
    close (ends[1]);
    if (child < 0)
    {
        close (ends[0]);
        return { {}, "no process" };
    }
    // The request is small: the program takes it whole before it answers.
    for (std::size_t sent = 0; sent < message.size();)
    {
        const auto n = send (ends[0], message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += (std::size_t) n;
    }
    const auto cpuOf = [child]
    {
        std::ifstream stat ("/proc/" + std::to_string (child) + "/stat");
        std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
        const auto name = text.rfind (')');
        if (name == std::string::npos)
            return 0.0;
        std::istringstream fields (text.substr (name + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14)
                ticks += std::stod (field); // user and system time
        return ticks / (double) sysconf (_SC_CLK_TCK);
    };
    std::vector<std::uint8_t> received;
    // Only against a program that stops without working: far past any load.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    for (;;)
    {
        pollfd wait { ends[0], POLLIN, 0 };
        if (poll (&wait, 1, 10) > 0)
        {
            std::uint8_t buffer[65536];
            const auto n = recv (ends[0], buffer, sizeof (buffer), 0);
            if (n <= 0)
                break;
            received.insert (received.end(), buffer, buffer + n);
            continue;
        }
        if (cpuOf() > cpuSeconds || std::chrono::steady_clock::now() > giveUp)
        {
            answer.failure = "the decoder program worked past " + std::to_string (cpuSeconds) + " s of its own time";
            kill (child, SIGKILL);
            break;
        }
    }
    close (ends[0]);
    int status = 0;
    waitpid (child, &status, 0);
    if (answer.failure.empty() && ! (WIFEXITED (status) && WEXITSTATUS (status) == 0))
        answer.failure = "the decoder program ended with status " + std::to_string (status);
    // The program says hello first, and marks the request taken once it
    // holds it; the answer follows.
    namespace d = grivo::decoder;
    grivo::decoder::Hello hello;
    const auto answerStart = d::helloSize + d::takenSize;
    if (answer.failure.empty()
        && (received.size() < answerStart || ! d::parseHello (received.data(), d::helloSize, hello)
            || hello.requestVersion != d::requestVersion
            || ! std::equal (received.begin() + (std::ptrdiff_t) d::helloSize, received.begin() + (std::ptrdiff_t) answerStart,
                             d::encodeTaken().begin())))
        answer.failure = "the decoder program said no hello or took no request";
    bool sound = false;
    const auto skipped = std::min (received.size(), answerStart);
    answer.decoded = grivo::decoder::parseAnswer (received.data() + skipped, received.size() - skipped, bounds, &sound);
    if (answer.failure.empty() && ! sound)
        answer.failure = "the decoder program's answer is malformed: " + answer.decoded.refusal;
#else
    // One process a decode, under the client's own bound.
    answer.decoded = grivo::decoder::decodeInChild (bytes.data(), bytes.size(), bounds);
#endif
    return answer;
}
} // namespace

// Behind a tag that states its size truly, a WAV, AIFF, FLAC or MP3 file
// decodes to the very samples it gives without the tag; a tag whose size is
// damaged or runs past the end, or that hides a format not accepted, is
// refused.
TEST (StreamChecks, AnId3TagIsSkippedByItsStatedSizeBeforeTheFormatIsChosen)
{
    const auto click = testsupport::makeImpulseResponse (2, 2400);
    const std::pair<const char*, h::Bytes> accepted[] = {
        { "wav", h::serialise (h::wav (2, 48000, 16, 2400)) },
        { "aiff", h::serialise (h::aiff (1, 44100.0, 24, 2400)) },
        { "flac", bytesOf (testsupport::encodeWithJuce ("flac", click, 48000.0, 16)) },
        { "mp3", bytesOf (testsupport::encodeMp3 (click, 44100)) },
    };
    for (const auto& [name, file] : accepted)
    {
        const auto plain = decode (file);
        const std::pair<std::string, h::Bytes> tagged[] = {
            { "a tag of padding", id3 (40, 40) + file },
            { "an empty tag", id3 (0, 0, 3) + file },
            { "a tag with a footer", id3 (12, 12, 4, 0x10) + h::Bytes (10, '\0') + file },
            { "two tags", id3 (5, 5) + id3 (7, 7, 2) + file },
        };
        for (const auto& [what, bytes] : tagged)
        {
            EXPECT_EQ (check (bytes).offset, bytes.size() - file.size()) << name << " behind " << what;
            expectSameSamples (decode (bytes), plain, std::string (name) + " behind " + what);
        }
    }

    const auto wav = h::serialise (h::wav (1, 48000, 16, 300));
    const auto au = bytesOf (testsupport::encodeWithSndfile (SF_FORMAT_AU | SF_FORMAT_PCM_16, click, 48000));
    const auto caf = bytesOf (testsupport::encodeWithSndfile (SF_FORMAT_CAF | SF_FORMAT_PCM_16, click, 48000));
    auto sevenBitsBroken = id3 (40, 40) + wav;
    sevenBitsBroken[9] = (char) 0x81;
    const std::pair<const char*, h::Bytes> refused[] = {
        { "au behind a tag", id3 (40, 40) + au },
        { "caf behind a tag", id3 (0, 0) + caf },
        { "a tag stating fewer bytes than it holds", id3 (30, 40) + wav },
        { "a tag stating more bytes than it holds", id3 (50, 40) + wav },
        { "a tag running past the end", id3 (wav.size() + 41, 40) + wav },
        { "a size of eight-bit bytes", sevenBitsBroken },
        { "a tag of an unknown version", id3 (0, 0, 9) + wav },
        { "a tag cut inside its header", h::Bytes ("ID3\x04\x00\x00\x00", 7) },
        { "nothing behind the tag", id3 (40, 40) },
    };
    for (const auto& [what, bytes] : refused)
    {
        EXPECT_FALSE (check (bytes).accepted()) << what;
        const auto result = decode (bytes);
        EXPECT_FALSE (result.decoded()) << what;
        EXPECT_TRUE (result.samples.empty()) << what;
    }
}

// The library adds a LIST sub-chunk's size to its count in 32 bits: a size
// near 2^32 wrapped it and sent its reader back to the list's start for ever.
// It reads a WAV or RF64 file's INFO chunk as such a list too, with its
// sub-chunks from its start. A sub-chunk that runs past its list is refused
// before the library reads it; one that only lacks the pad byte after it is a
// sound file.
TEST (StreamChecks, AWavListWhoseSubChunkRunsPastItsEndIsRefused)
{
    const auto sub = [] (const char* id, std::uint32_t size, const h::Bytes& body)
    {
        h::Bytes b (id, 4);
        h::putLe (b, size, 4);
        return b + body;
    };
    for (const bool rf64 : { false, true })
        for (const std::string id : { "LIST", "INFO" })
        {
            const auto withList = [&] (const char* listType, const h::Bytes& subChunks)
            {
                auto f = rf64 ? h::rf64 (1, 48000, 16, 400) : h::wav (1, 48000, 16, 400);
                h::insertBeforeAudio (f, { id, (id == "LIST" ? h::Bytes (listType) : h::Bytes()) + subChunks, {} });
                return h::serialise (f);
            };
            const std::string in = " in " + id + (rf64 ? " of an RF64 file" : " of a WAV file");
            const std::pair<std::string, h::Bytes> refused[] = {
                { "a sub-chunk of 2^32 - 12 bytes", withList ("INFO", sub ("ISFT", 0xFFFFFFF4u, "xy")) },
                { "a sub-chunk one byte past the list", withList ("INFO", sub ("INAM", 5, "Room")) },
                { "a second sub-chunk past the list", withList ("adtl", sub ("labl", 4, "abcd") + sub ("note", 0x80000000u, "xy")) },
                { "an unknown sub-chunk of 2^32 - 16 bytes", withList ("INFO", sub ("Ixt\0", 5, "abcde") + h::Bytes (1, '\0') + sub ("PEAK", 0xFFFFFFF0u, "xy")) },
            };
            for (const auto& [what, bytes] : refused)
            {
                ASSERT_FALSE (check (bytes).accepted()) << what << in; // the library is not reached: it would never return
                EXPECT_FALSE (decode (bytes).decoded()) << what << in;
            }
            std::vector<std::pair<std::string, h::Bytes>> sound = {
                { "sub-chunks that fit", withList ("INFO", sub ("INAM", 4, "Room") + sub ("ISFT", 6, "GRIVO!")) },
            };
            // (The library's RF64 reader takes no pad byte after an odd chunk.)
            if (! rf64)
                sound.push_back ({ "the last without its pad byte", withList ("INFO", sub ("INAM", 5, "Rooms")) });
            for (const auto& [what, bytes] : sound)
            {
                EXPECT_TRUE (check (bytes).accepted()) << what << in;
                const auto result = decode (bytes);
                EXPECT_TRUE (result.decoded()) << what << in << ": " << result.refusal;
                EXPECT_EQ (result.frames, 400) << what << in;
            }
        }
}

// The library reads a LIST or INFO chunk's body as markers, of which `adtl`
// and `INFO` stand bare wherever they are, a zero marker ends the list and
// `data` sends it back to the file's top level; it skips other sub-chunks by
// sizes it adds in 32 bits, and its RF64 reader takes no pad byte after an
// odd chunk. Each file of the table is decoded or refused by the decoder
// program as the library's reading makes it (the refused ones, unchecked,
// made the library loop for ever or take its samples from inside a list);
// a loop costs its row a fraction of a second of the program's time.
TEST (StreamChecks, AListIsReadAsTheLibraryReadsItOrRefused)
{
    const auto sub = [] (const char* id, const h::Bytes& body, std::optional<std::uint32_t> size = {})
    {
        h::Bytes b (id, 4);
        h::putLe (b, size.value_or ((std::uint32_t) body.size()), 4);
        return b + body + (body.size() % 2 != 0 && ! size ? h::Bytes (1, '\0') : h::Bytes());
    };
    const auto word = [] (std::uint32_t v)
    {
        h::Bytes b;
        h::putLe (b, v, 4);
        return b;
    };
    const h::Bytes nearTwoTo32 = word (4) + word (0xFFFFFFF4u); // a marker of no known kind, and its size
    struct Body
    {
        const char* name;
        h::Bytes body;
        bool sound;
    };
    const Body bodies[] = {
        { "a bare adtl marker, then a size near 2^32", "INFO" "adtl" + nearTwoTo32, false },
        { "a bare INFO marker after an entry, then a size near 2^32", "INFO" + sub ("INAM", "Room") + "INFO" + nearTwoTo32, false },
        { "a data chunk, then a list with a size near 2^32", "INFO" + sub ("data", {}) + sub ("LIST", "INFO" + nearTwoTo32), false },
        { "a data chunk of samples", "INFO" + sub ("data", h::pcmSamples (1, 100, 16, false)), false },
        { "an entry whose size lies past the list", "INFO" + sub ("INAM", "Room") + "ICMT", false },
        { "camera data", "INFO" + sub ("exif", sub ("emdl", "EX-Z1050")), false },
        { "an odd-sized entry padded, then another", "INFO" + sub ("INAM", "abc") + sub ("ISFT", "GRIVO!"), true },
        { "bare markers between entries", "INFO" + sub ("INAM", "Room") + "INFO" "adtl" + sub ("ICMT", "a click"), true },
        { "a zero marker, then what the library skips", "INFO" + sub ("INAM", "Room") + word (0) + word (0xFFFFFFF4u), true },
        { "labels and a note", "adtl" + sub ("labl", word (1) + "start") + sub ("note", word (1) + "a note"), true },
    };
    const auto plain = decode (h::serialise (h::wav (1, 48000, 16, 400)));
    ASSERT_TRUE (plain.decoded()) << plain.refusal;
    // Refused before the library opens it, unless only what it decodes can
    // tell.
    const auto expect = [&] (const std::string& what, const h::Bytes& bytes, bool sound, bool whenDecoded = false)
    {
        EXPECT_EQ (check (bytes).accepted(), sound || whenDecoded) << what << ": " << check (bytes).refusal;
        const auto answer = decodeInTheProgram (bytes);
        ASSERT_EQ (answer.failure, "") << what;
        EXPECT_EQ (answer.decoded.decoded(), sound) << what << ": " << answer.decoded.refusal;
        if (sound)
            expectSameSamples (answer.decoded, plain, what);
    };
    for (const bool rf64 : { false, true })
        for (const std::string id : { "LIST", "INFO" })
            for (const auto& [name, body, sound] : bodies)
            {
                auto f = rf64 ? h::rf64 (1, 48000, 16, 400) : h::wav (1, 48000, 16, 400);
                h::insertBeforeAudio (f, { id, body, {} });
                expect (std::string (name) + " in " + id + (rf64 ? " of an RF64 file" : " of a WAV file"), h::serialise (f), sound);
            }

    // Where the library's reading of another chunk ends elsewhere than the
    // chunk does, the list it meets there is read as it reads it.
    const auto wavOf = [] (h::Container container, const h::Bytes& beforeAudio, std::size_t cutFromTheEnd = 0)
    {
        auto f = container == h::Container::rf64 ? h::rf64 (1, 48000, 16, 400) : h::wav (1, 48000, 16, 400);
        auto bytes = h::serialise (f);
        const auto audio = bytes.find ("data");
        bytes.insert (audio, beforeAudio);
        return bytes.substr (0, bytes.size() - cutFromTheEnd);
    };
    const auto hangingList = sub ("LIST", "INFO" + nearTwoTo32);
    // An INFO chunk's body is read as a list's from its start. Behind a fact
    // chunk of no bytes the walk of the chunks meets a JUNK chunk claiming
    // more than the file; the library meets what follows its header.
    const auto hangingInfo = sub ("INFO", "adtl" + nearTwoTo32);
    const auto hangingInfoAfterAnEntry = sub ("INFO", sub ("INAM", "Room") + nearTwoTo32);
    const std::tuple<const char*, h::Bytes, bool, bool> files[] = {
        { "an RF64 file's odd chunk without a pad byte, then a list", wavOf (h::Container::rf64, sub ("JUNK", "x", 1) + hangingList), false, false },
        { "a WAV file's fact chunk of no bytes, then a list", wavOf (h::Container::wav, sub ("fact", {}) + "JUNK" + hangingList), false, false },
        { "a WAV file's fact chunk of no bytes, then an INFO chunk", wavOf (h::Container::wav, sub ("fact", {}) + "JUNK" + hangingInfo), false, false },
        { "a WAV file's fact chunk of no bytes, then an INFO chunk with an entry",
          wavOf (h::Container::wav, sub ("fact", {}) + "JUNK" + hangingInfoAfterAnEntry), false, false },
        { "an RF64 file's fact chunk of no bytes, then an INFO chunk", wavOf (h::Container::rf64, sub ("fact", {}) + "JUNK" + hangingInfo), false, false },
        { "an RF64 file's odd chunk without a pad byte", wavOf (h::Container::rf64, sub ("JUNK", "x", 1)), true, false },
        // The frames its data chunk states, against those decoded.
        { "an RF64 file's odd chunk without a pad byte, cut in its audio", wavOf (h::Container::rf64, sub ("JUNK", "x", 1), 400), false, true },
    };
    for (const auto& [what, bytes, sound, whenDecoded] : files)
        expect (what, bytes, sound, whenDecoded);
}

// Every place of the file where the library could meet a list is read as a
// list: bare INFO and adtl markers, one step each, and a list of them at
// every INFO mark, so that a file of nothing but such marks would cost the
// square of its size. The readings stop at a bound linear in the size: the
// markers they visit, counted, are at most one for every two bytes of the
// file (the bound, one for every four, and the reading that crossed it).
TEST (StreamChecks, AFileOfManyListMarksIsCheckedInStepsLinearInItsSize)
{
    const auto repeated = [] (const h::Bytes& pattern, std::size_t bytes)
    {
        h::Bytes out;
        while (out.size() < bytes)
            out += pattern;
        return out;
    };
    const auto big = [] { h::Bytes b; h::putLe (b, 0x7FFFFFF0u, 4); return b; }();
    const std::pair<const char*, h::Bytes> bodies[] = {
        { "INFO marks", repeated ("INFO", 1 << 16) },
        { "INFO and adtl marks", repeated ("INFOadtl", 1 << 16) },
        { "a LIST of INFO marks", "LIST" + big + repeated ("INFO", 1 << 16) },
    };
    for (const auto& [what, body] : bodies)
    {
        auto file = h::wav (1, 48000, 16, 10);
        h::insertBeforeAudio (file, { "JUNK", body, {} });
        const auto bytes = h::serialise (file);
        const auto facts = check (bytes);
        EXPECT_FALSE (facts.accepted()) << what;
        EXPECT_EQ (facts.kind, grivo::decoder::RefusalKind::damaged) << what;
        EXPECT_GT (facts.listSteps, bytes.size() / 4) << what; // the bound was reached
        EXPECT_LE (facts.listSteps, bytes.size() / 2 + 4096) << what;
    }
    // A file of as many bytes of samples reads no list at all.
    const auto plain = check (h::serialise (h::wav (1, 48000, 16, 1 << 15)));
    EXPECT_TRUE (plain.accepted()) << plain.refusal;
    EXPECT_LT (plain.listSteps, 4096u);
}

// A FLAC stream as its metadata blocks (kind and body) and the frames after
// them, and back, with one block's header claiming another length.
struct FlacStream
{
    std::vector<std::pair<int, h::Bytes>> blocks;
    h::Bytes frames;

    explicit FlacStream (const h::Bytes& file)
    {
        std::size_t at = 4;
        for (bool last = false; ! last;)
        {
            const auto* header = reinterpret_cast<const unsigned char*> (file.data() + at);
            last = (header[0] & 0x80) != 0;
            const std::size_t length = (std::size_t) header[1] << 16 | (std::size_t) header[2] << 8 | header[3];
            blocks.emplace_back (header[0] & 0x7f, file.substr (at + 4, length));
            at += 4 + length;
        }
        frames = file.substr (at);
    }

    h::Bytes bytes (int claimingBlock = -1, std::uint32_t claimed = 0) const
    {
        h::Bytes out ("fLaC", 4);
        for (std::size_t i = 0; i < blocks.size(); ++i)
        {
            const auto& [kind, body] = blocks[i];
            out += (char) (kind | (i + 1 == blocks.size() ? 0x80 : 0));
            h::putBe (out, (int) i == claimingBlock ? claimed : body.size(), 3);
            out += body;
        }
        return out + frames;
    }
};

// The library reads a FLAC metadata block of most kinds to the end its
// header claims, allocating what it claims first: one that claims more than
// the file has left is refused before the library, as nothing is left to
// play after it. Blocks that fit, and the kinds read by their own fields
// (after which a decoder may go on to the frames), are left as they were.
TEST (StreamChecks, AFlacMetadataBlockThatClaimsMoreThanTheFileHoldsIsRefused)
{
    const auto click = testsupport::makeImpulseResponse (2, 2400);
    const auto plain = bytesOf (testsupport::encodeWithJuce ("flac", click, 48000.0, 16));
    const FlacStream stream (plain);
    ASSERT_FALSE (stream.frames.empty());
    ASSERT_EQ (stream.bytes(), plain);

    // The stream with a block put in after the stream information, the
    // new block claiming `claimed` bytes (its true size when 0).
    const auto withBlock = [&] (int kind, const h::Bytes& body, std::uint32_t claimed = 0)
    {
        auto s = stream;
        s.blocks.insert (s.blocks.begin() + 1, { kind, body });
        return claimed == 0 ? s.bytes() : s.bytes (1, claimed);
    };
    // What the file holds after the header of a block put in: "fLaC", the
    // stream information and the new block's header come first.
    const auto left = [&] (std::size_t body) { return (std::uint32_t) (plain.size() + 4 + body - 46); };
    h::Bytes picture;
    for (const std::uint32_t field : { 3u, 9u })
        h::putBe (picture, field, 4);
    picture += "image/png";
    picture += h::Bytes (24, '\0'); // no description, no size, no data
    const std::pair<const char*, h::Bytes> refused[] = {
        { "padding claiming 16 MB", withBlock (1, h::Bytes (16, '\0'), 0xFFFFFF) },
        { "an application block claiming the file and a byte", withBlock (2, "grvo" + h::Bytes (8, 'x'), left (12) + 1) },
        { "a seek table of a thousand points", withBlock (3, h::Bytes (18, '\0'), 18000) },
        { "a block of an unknown kind", withBlock (9, h::Bytes (4, '\1'), 0x800000) },
        { "the stream information claiming 16 MB", stream.bytes (0, 0xFFFFFF) },
    };
    for (const auto& [what, bytes] : refused)
    {
        EXPECT_EQ (check (bytes).refusal, "its FLAC metadata runs past the end of the file") << what;
        EXPECT_FALSE (decode (bytes).decoded()) << what;
    }

    const auto decoded = decode (plain);
    const std::pair<const char*, h::Bytes> sound[] = {
        { "padding that fits", withBlock (1, h::Bytes (300, '\0')) },
        { "an empty application block", withBlock (2, "grvo") },
    };
    for (const auto& [what, bytes] : sound)
    {
        EXPECT_TRUE (check (bytes).accepted()) << what;
        expectSameSamples (decode (bytes), decoded, what);
    }
    // Left to the library: a block that leaves no frames but claims no more
    // than the file holds, and the kinds a decoder reads by their fields.
    for (const auto& [what, bytes] : std::vector<std::pair<const char*, h::Bytes>> {
             { "a block ending at the file's end", withBlock (2, "grvo" + h::Bytes (8, 'x'), left (12)) },
             { "a comment block claiming 16 MB", withBlock (4, h::Bytes (8, '\0'), 0xFFFFFF) },
             { "a cue sheet claiming 16 MB", withBlock (5, h::Bytes (396, '\0'), 0xFFFFFF) },
             { "a picture claiming 16 MB", withBlock (6, picture, 0xFFFFFF) } })
        EXPECT_TRUE (check (bytes).accepted()) << what;

    // The project's own FLAC files, of every depth it reads.
    for (const auto& file : { testsupport::encodeWithJuce ("flac", click, 96000.0, 24),
                              testsupport::encodeWithSndfile (SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, click, 16000),
                              testsupport::encodeWithSndfile (SF_FORMAT_FLAC | SF_FORMAT_PCM_16, testsupport::makeImpulseResponse (1, 9000), 44100) })
    {
        const auto bytes = bytesOf (file);
        EXPECT_TRUE (check (bytes).accepted()) << FlacStream (bytes).blocks.size() << " blocks";
        const auto result = decode (bytes);
        EXPECT_TRUE (result.decoded()) << result.refusal;
    }
}

namespace
{
// A FLAC comment block as the library reads it: vendor string, count, then
// entries by their lengths.
h::Bytes flacComments (const std::vector<h::Bytes>& entries, std::uint32_t count, const h::Bytes& vendor = "grivo")
{
    h::Bytes body;
    h::putLe (body, vendor.size(), 4);
    body += vendor;
    h::putLe (body, count, 4);
    for (const auto& e : entries)
    {
        h::putLe (body, e.size(), 4);
        body += e;
    }
    return body;
}
} // namespace

// The library allocates a table for a FLAC comment block's whole count of
// entries before it reads them, and looks for the fields it knows in every
// entry it read, an empty one as a null pointer: a count of more entries than
// the block holds, or an empty entry among those the library reads, is
// refused wherever the block ends and whatever block comes first. An empty entry the library never reads
// (past the count, or behind an entry that runs past the block) is left, as
// are comments the library reads no count of and comments of sound entries.
TEST (StreamChecks, AFlacCommentBlockClaimingMoreEntriesThanItHoldsOrAnEmptyOneIsRefused)
{
    const auto click = testsupport::makeImpulseResponse (2, 2400);
    const auto plain = bytesOf (testsupport::encodeWithJuce ("flac", click, 48000.0, 16));
    const FlacStream stream (plain);
    const auto withComments = [&] (const h::Bytes& body, std::uint32_t claimed = 0)
    {
        auto s = stream;
        s.blocks.insert (s.blocks.begin() + 1, { 4, body });
        return claimed == 0 ? s.bytes() : s.bytes (1, claimed);
    };
    // The library reads the metadata whatever block comes first.
    const auto behindAnUnknownFirstBlock = [&] (const h::Bytes& body)
    {
        auto s = stream;
        s.blocks.front().first = 8;
        s.blocks.insert (s.blocks.begin() + 1, { 4, body });
        return s.bytes();
    };
    const h::Bytes empty;
    const std::string tooMany = "its FLAC comments claim more entries than their block holds";
    const std::string emptyEntry = "its FLAC comments hold an empty entry";
    // Each entry takes at least its four-byte length: the bytes after the
    // count hold no more than a quarter of their number in entries.
    const std::vector<h::Bytes> two { "TITLE=x", "ARTIST=y" };
    const auto bytesAfterTheCount = (std::uint32_t) (4 + two[0].size() + 4 + two[1].size());
    const std::tuple<const char*, h::Bytes, std::string> refused[] = {
        { "a count of one more than a quarter of the bytes", withComments (flacComments (two, bytesAfterTheCount / 4 + 1)), tooMany },
        { "a count of as many entries as bytes", withComments (flacComments (two, bytesAfterTheCount)), tooMany },
        { "a count of 65536 and one entry", withComments (flacComments ({ "TITLE=x" }, 65536)), tooMany },
        { "a count of 100000 and no entry", withComments (flacComments ({}, 100000)), tooMany },
        { "a count of one and no entry", withComments (flacComments ({}, 1)), tooMany },
        { "a count of 65536 in a block claiming 16 MB", withComments (flacComments ({ "TITLE=x" }, 65536), 0xFFFFFF), tooMany },
        { "an empty entry first", withComments (flacComments ({ empty, "TITLE=x" }, 2)), emptyEntry },
        { "an empty entry after a sound one", withComments (flacComments ({ "TITLE=x", empty }, 2)), emptyEntry },
        { "an empty vendor string and an empty entry", withComments (flacComments ({ empty }, 1, "")), emptyEntry },
        { "an empty entry in a block claiming 16 MB", withComments (flacComments ({ "ARTIST=y", empty }, 2), 0xFFFFFF), emptyEntry },
        { "an empty entry behind a first block of an unknown kind", behindAnUnknownFirstBlock (flacComments ({ empty }, 1)), emptyEntry },
        { "a count past the entries behind a first block of an unknown kind", behindAnUnknownFirstBlock (flacComments ({}, 4096)), tooMany },
    };
    for (const auto& [what, bytes, refusal] : refused)
    {
        EXPECT_EQ (check (bytes).refusal, refusal) << what;
        EXPECT_FALSE (decode (bytes).decoded()) << what;
    }

    const auto decoded = decode (plain);
    h::Bytes vendorPastBlock;
    h::putLe (vendorPastBlock, 200, 4);
    vendorPastBlock += h::Bytes (8, '\0');
    const std::pair<const char*, h::Bytes> sound[] = {
        { "sound entries", withComments (flacComments ({ "TITLE=x", "ARTIST=y" }, 2)) },
        { "an empty entry past the count", withComments (flacComments ({ "TITLE=x", empty }, 1)) },
        { "a count of a quarter of the bytes, of which two are there", withComments (flacComments (two, bytesAfterTheCount / 4)) },
        { "an empty entry after one running past the block",
          withComments (flacComments ({ "TITLE=x" }, 2) + h::Bytes ("\xff\0\0\0", 4) + h::Bytes (4, '\0')) },
    };
    for (const auto& [what, bytes] : sound)
    {
        EXPECT_TRUE (check (bytes).accepted()) << what << ": " << check (bytes).refusal;
        expectSameSamples (decode (bytes), decoded, what);
    }
    // Behind a vendor string running past its block the library reads no
    // count (and fails the stream on its own): what follows is no count.
    EXPECT_TRUE (check (withComments (vendorPastBlock + flacComments ({}, 65536).substr (4))).accepted());
}

// The library takes the step between granule positions as a packet's
// length: a position that wraps past 2^32 had it hand back frames it never
// wrote. Every page is in sequence and has a sound checksum here; only the
// positions lie.
TEST (StreamChecks, AnOggStreamWhoseGranulePositionsGoBackwardsWrapOrLeapIsRefused)
{
    using Codec = h::OggLink::Codec;
    for (const auto codec : { Codec::opus, Codec::vorbis })
    {
        const std::string name = codec == Codec::opus ? "opus" : "vorbis";
        // Several pages of audio: two seconds in packets of 2.5 ms (Opus),
        // twenty of Vorbis (whose packets of a quiet click take a byte or two).
        const int frames = codec == Codec::opus ? 96000 : 960000;
        const auto plain = h::oggChain ({ { codec, 2, 48000, frames, 120 } });
        const auto pages = h::parseOggPages (reinterpret_cast<const std::uint8_t*> (plain.data()), plain.size());
        // The audio pages: those after the headers, with a position.
        std::vector<std::size_t> audio;
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].granule > 0)
                audio.push_back (i);
        ASSERT_GE (audio.size(), 3u) << name << ": " << pages.size() << " pages";

        const auto plainResult = decode (plain);
        ASSERT_TRUE (plainResult.decoded()) << name << ": " << plainResult.refusal;
        EXPECT_EQ (plainResult.frames, frames) << name;
        EXPECT_TRUE (decode (h::oggChain ({ { codec, 2, 48000, 4000, 960 }, { codec, 1, 48000, 4000, 960 } })).decoded())
            << name << " chained";

        const auto edited = [&] (auto change)
        {
            auto p = pages;
            change (p);
            return h::serialise (p);
        };
        const auto middle = audio[audio.size() / 2];
        // A page late in the stream whose position leaps one frame further
        // than the longest packets its page completes carry (Opus: 120 ms;
        // Vorbis: half its larger block, as its first header says), the
        // pages after it shifted alike.
        const std::int64_t longestPacket = codec == Codec::opus ? 5760 : (std::int64_t) 1 << (((std::uint8_t) pages[0].body[28] >> 4) - 1);
        const auto late = audio.size() * 3 / 4;
        std::int64_t completed = 0;
        for (const auto lace : pages[audio[late]].lacing)
            completed += lace < 255 ? 1 : 0;
        const auto leap = completed * longestPacket + 1 - (pages[audio[late]].granule - pages[audio[late - 1]].granule);
        ASSERT_GT (leap, 0) << name;
        const std::pair<const char*, h::Bytes> cases[] = {
            { "positions past 2^32 from the middle on", edited ([&] (auto& p) { for (auto i : audio) if (i >= middle) p[i].granule += std::int64_t (1) << 32; }) },
            { "the last position past 2^32", edited ([&] (auto& p) { p[audio.back()].granule += std::int64_t (1) << 32; }) },
            { "positions wrapped below zero", edited ([&] (auto& p) { for (auto i : audio) if (i >= middle) p[i].granule -= std::int64_t (1) << 62; }) },
            { "a position that goes back", edited ([&] (auto& p) { p[middle].granule = p[audio.front()].granule - 1; }) },
            { "a leap of a thousand long packets", edited ([&] (auto& p) { for (auto i : audio) if (i >= middle) p[i].granule += 1000 * 5760; }) },
            { "the first audio page starting far on", edited ([&] (auto& p) { for (auto i : audio) p[i].granule += 1 << 24; }) },
            { "a leap a frame past a late page's packets", edited ([&] (auto& p) { for (auto k = late; k < audio.size(); ++k) p[audio[k]].granule += leap; }) },
        };
        for (const auto& [what, bytes] : cases)
        {
            EXPECT_FALSE (check (bytes).accepted()) << name << ": " << what;
            const auto result = decode (bytes);
            EXPECT_FALSE (result.decoded()) << name << ": " << what << " gave " << result.frames << " frames";
            EXPECT_TRUE (result.samples.empty()) << name << ": " << what;
        }

        // A shorter last position (the end trimmed, as encoders do) is sound.
        const auto trimmed = edited ([&] (auto& p) { p[audio.back()].granule -= 100; });
        const auto result = decode (trimmed);
        ASSERT_TRUE (result.decoded()) << name << " trimmed: " << result.refusal;
        EXPECT_EQ (result.frames, frames - 100) << name << " trimmed";
    }
}

// The count a decoder hands back against the count the stream says it
// holds: more is refused, and so is less unless the caller asked for less.
TEST (StreamChecks, ADecodedCountIsCheckedAgainstWhatTheStreamHolds)
{
    grivo::decoder::StreamFacts opus;
    opus.frames = 9600;
    opus.codingRate = 48000.0;
    struct Case
    {
        const char* name;
        std::int64_t decoded, asked;
        double rate;
        bool sound;
    };
    const Case cases[] = {
        { "all of it", 9600, 1 << 21, 48000.0, true },
        { "one frame more", 9601, 1 << 21, 48000.0, false },
        { "a wrapped packet more", 9600 + 65536, 1 << 21, 48000.0, false },
        { "one frame less", 9599, 1 << 21, 48000.0, false },
        { "half, cut short", 4800, 1 << 21, 48000.0, false },
        { "the half asked for", 4800, 4800, 48000.0, true },
        { "at a third of the rate", 3200, 1 << 21, 16000.0, true },
        { "at a third of the rate, rounded", 3201, 1 << 21, 16000.0, true },
        { "at a third of the rate, two more", 3202, 1 << 21, 16000.0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (grivo::decoder::checkDecodedCount (opus, c.decoded, c.asked, c.rate).empty(), c.sound) << c.name;

    // A stream that does not say how long it is: any count.
    EXPECT_TRUE (grivo::decoder::checkDecodedCount ({}, 123456, 1 << 21, 44100.0).empty());
}
// Each refusal says of which kind it is, for the window's own words: the
// same kinds whether the stream checks or the library refuse the file.
TEST (StreamChecks, ARefusalCarriesItsKind)
{
    using Kind = grivo::decoder::RefusalKind;
    const auto click = testsupport::makeImpulseResponse (1, 2400);
    auto cutOgg = bytesOf (testsupport::encodeWithJuce ("ogg", click, 48000.0));
    cutOgg.resize (cutOgg.size() - 10);
    const auto mp3 = bytesOf (testsupport::encodeMp3 (click, 44100));
    const struct
    {
        const char* name;
        h::Bytes bytes;
        Kind kind;
    } cases[] = {
        { "no bytes", {}, Kind::empty },
        { "an ID3 tag alone", id3 (40, 40), Kind::empty },
        { "a WAV file of no frames", h::serialise (h::wav (1, 48000, 16, 0)), Kind::empty },
        { "text", "just some words", Kind::notAudio },
        { "an AU file", bytesOf (testsupport::encodeWithSndfile (SF_FORMAT_AU | SF_FORMAT_PCM_16, click, 48000)), Kind::notAudio },
        { "a WAV file of three channels", h::serialise (h::wav (3, 48000, 16, 100)), Kind::outOfBounds },
        { "a WAV file at 4 kHz", h::serialise (h::wav (1, 4000, 16, 100)), Kind::outOfBounds },
        { "an Ogg stream cut short", cutOgg, Kind::damaged },
        { "an MP3 stream with junk behind its frames", mp3 + h::Bytes (300, 'U'), Kind::damaged },
        { "an ID3 tag running past the end", id3 (500, 40) + mp3.substr (0, 100), Kind::damaged },
    };
    for (const auto& c : cases)
    {
        const auto result = decode (c.bytes);
        EXPECT_FALSE (result.decoded()) << c.name;
        EXPECT_EQ ((int) result.kind, (int) c.kind) << c.name << ": " << result.refusal;
    }
    EXPECT_EQ ((int) decode (mp3).kind, (int) Kind::none);
}
} // namespace stream_checks_test
