// What a model document may ask of the loader: the rate it sizes its prewarm
// by, the models it holds, the work of its prewarm, and the nesting and memory
// of its text while it is parsed. Each bound is met by a hostile document that
// used to block the loading thread for minutes or take gigabytes.
#include <gtest/gtest.h>

#include <string>

#include "nam/document_guards.h"
#include "nam/get_dsp.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"
#include "support/ProcessorTime.h"

namespace
{
using namtest::loadError;
using nlohmann::json;


json oneUnitLstm (std::optional<double> rate = 48000.0)
{
    namtest::LstmShape shape;
    shape.hidden_size = 1;
    return namtest::lstmDocument (shape, 1, rate);
}

json chainOf (int children)
{
    return namtest::sequentialDocument (std::vector<json> ((size_t) children, oneUnitLstm()));
}

std::string repeat (const std::string& part, size_t times)
{
    std::string text;
    text.reserve (part.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += part;
    return text;
}

json parse (const std::string& text) { return nam::guard::parse_document (text.data(), text.data() + text.size()); }

std::string parseError (const std::string& text)
{
    try
    {
        return parse (text).is_discarded() ? "(not json)" : "(parsed)";
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
}
} // namespace

// An LSTM settles for half a second of its document's rate: 1e300 asked for
// 2^31 frames, about 17 minutes of the loading thread.
TEST (DocumentBounds, TheDocumentsRateMustLieInTheLoadersRange)
{
    const struct { std::optional<double> rate; bool loads; } cases[] = {
        { std::nullopt, true }, { -1.0, true }, { 1.0, true }, { 44100.0, true }, { 192000.0, true }, { 768000.0, true },
        { 1e300, false }, { 768001.0, false }, { 0.5, false }, { 0.0, false }, { -2.0, false },
    };
    for (const auto& c : cases)
    {
        const auto message = loadError (oneUnitLstm (c.rate));
        if (c.loads)
            EXPECT_EQ (message, "(loaded)") << *c.rate;
        else
            EXPECT_NE (message.find ("must lie within 1 to 768000 Hz"), std::string::npos) << message;
    }
    const auto nested = namtest::sequentialDocument ({ oneUnitLstm(), oneUnitLstm (1e300) }, 48000.0);
    EXPECT_NE (loadError (nested).find ("Model sample rate (1e+300)"), std::string::npos) << loadError (nested);
}

// A chain runs every child on every frame of the sum of the children's
// prewarms: 50 one-unit LSTM children took 12.7 s, 200 took 204 s.
TEST (DocumentBounds, TheModelsAndThePrewarmWorkOfADocumentAreBounded)
{
    const struct { const char* name; json doc; std::string message; } refused[] = {
        { "200 children", chainOf (200), "Model document holds more than 64 models" },
        { "65 models", chainOf (64), "Model document holds more than 64 models" },
        { "50 children", chainOf (50), "exceeds the limit of the loader" },
        { "20 children", chainOf (20), "exceeds the limit of the loader" },
    };
    for (const auto& c : refused)
    {
        // Refused before the work, in processor time: however busy the
        // machine is with other work, the bound holds.
        const double started = grivo::test::processorSeconds();
        const auto message = loadError (c.doc);
        EXPECT_NE (message.find (c.message), std::string::npos) << c.name << ": " << message;
        EXPECT_LT (grivo::test::processorSeconds() - started, 5.0) << c.name;
    }

    namtest::LstmShape large;
    large.hidden_size = 128;
    namtest::LstmShape two;
    two.num_layers = 2;
    two.hidden_size = 16;
    const struct { const char* name; json doc; } accepted[] = {
        { "the 23-layer WaveNet", namtest::waveNetDocument (namtest::a2WaveNet (8)) },
        { "a 128-unit LSTM", namtest::lstmDocument (large, 2) },
        { "a one-unit LSTM at the highest rate", oneUnitLstm (768000.0) },
        { "a chain of four", namtest::sequentialDocument ({ namtest::lstmDocument (two, 3), oneUnitLstm(), oneUnitLstm(), oneUnitLstm() }) },
    };
    for (const auto& c : accepted)
        EXPECT_EQ (loadError (c.doc), "(loaded)") << c.name;
}

// The nesting bound holds while the text is parsed, before a level past it
// is built, and the tree may take only a small multiple of the text's size.
TEST (DocumentBounds, ParsingStopsAtTheNestingAndMemoryBounds)
{
    const auto document = namtest::waveNetDocument (namtest::mediumWaveNet());
    EXPECT_EQ (parse (document.dump()), document);
    EXPECT_EQ (parse (document.dump (2)), document);

    const std::string deepest = repeat ("[", nam::guard::kMaxJsonDepth) + repeat ("]", nam::guard::kMaxJsonDepth);
    const struct { const char* name; std::string text; std::string result; } cases[] = {
        { "the deepest nesting", deepest, "(parsed)" },
        { "one level deeper", "[" + deepest + "]", "Model document nests deeper than 64 levels" },
        { "64 MB of brackets", std::string (64 << 20, '['), "Model document nests deeper than 64 levels" },
        { "objects a level too deep", repeat ("{\"a\":", 65) + "0" + repeat ("}", 65), "Model document nests deeper than 64 levels" },
        { "empty objects, 21 times their text in memory", "[" + repeat ("{},", 1 << 20) + "{}]", "Model document needs more than 12 times its size in memory" },
        { "short numbers, 16 times their text", "[" + repeat ("1,", 1 << 20) + "1]", "Model document needs more than 12 times its size in memory" },
        { "numbers as a real document writes them", "[" + repeat ("-0.01234567,", 1 << 20) + "1]", "(parsed)" },
        { "not json", "{\"a\": [1, 2}", "(not json)" },
        { "text after the document", "{} x", "(not json)" },
        { "nothing", "", "(not json)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseError (c.text), c.result) << c.name;
}

// The loader runs a probe of a few thousand frames after the prewarm. An
// LSTM of 1400 units and no rate prewarms for one frame, so only the probe's
// frames showed its cost: 18.9 s and 327 MB on the loading thread. At the
// loader's 4096 probe frames the largest one-layer LSTM is 360 units.
TEST (DocumentBounds, TheProbeCountsInTheWorkOfALoadAtItsEdge)
{
    auto loadWithProbe = [] (const json& doc, long long probe) {
        return namtest::messageOf ([&] {
            nam::DspLoadOptions options;
            options.probe_frames = probe;
            nam::get_dsp (doc, options);
        });
    };
    auto lstm = [] (int hidden) { return namtest::lstmDocument ({ 1, 1, hidden }, 1, std::nullopt); };
    EXPECT_EQ (loadWithProbe (lstm (360), 4096), "(no exception)");
    // Refused as it is counted, before its model is built.
    EXPECT_EQ (loadWithProbe (lstm (361), 4096), "Model's probe (4096 frames of 1 models, 525512 multiply-adds per frame) exceeds the limit of the loader");
    EXPECT_EQ (loadWithProbe (lstm (361), 0), "(no exception)");

    // The prewarm's frames and the probe's add up: a response of 3839 taps
    // and a bias costs 4096 per frame and prewarms for its length, so 2^19
    // frames in all are the limit.
    const json linear = namtest::linearDocument ({ 3839, true, 1, 1, "" }, 2, std::nullopt);
    EXPECT_EQ (loadWithProbe (linear, (1 << 19) - 3839), "(no exception)");
    EXPECT_EQ (loadWithProbe (linear, (1 << 19) - 3838),
               "Model's prewarm and probe (524289 frames of 1 models, 4096 multiply-adds per frame) exceeds the limit of the loader");
}

// The document's own weights are counted from its text before it is parsed,
// following strings and nesting; what the pass cannot read is left to the
// parse (-1).
TEST (DocumentBounds, TheDocumentsOwnWeightsAreCountedFromItsText)
{
    const struct { const char* text; long long weights; } cases[] = {
        { R"({"weights": [1, -2.5e-3, 3]})", 3 },
        { R"(  {"version":"0.5.4","weights":[ ],"config":{}} )", 0 },
        { R"({"weights":[7]})", 1 },
        // Nested lists, and strings holding brackets, commas and escaped quotes.
        { R"({"weights": [[1, 2], {"a": [3, 4]}, "x,]\"y", 5]})", 4 },
        { R"({"a\"weights": [1, 2], "weights": [3]})", 1 },
        // A nested model's weights are its own; the last of repeated keys holds.
        { R"({"config": {"weights": [1, 2, 3]}, "weights": [4]})", 1 },
        { R"({"weights": [1, 2], "weights": [3, 4, 5]})", 3 },
        { R"({"config": {"weights": [1, 2, 3]}})", -1 },
        { R"({"weights": 12})", -1 },
        { R"({"weights": [1, 2)", -1 },
        { R"([{"weights": [1]}])", -1 },
        { R"({"weights" [1]})", -1 },
        { R"({"weights": "[1, 2]" })", -1 },
        { "{}", -1 },
        { "", -1 },
    };
    for (const auto& c : cases)
    {
        const std::string text = c.text;
        EXPECT_EQ (nam::guard::count_document_weights (text.data(), text.data() + text.size()), c.weights) << text;
    }
    const auto deep = "{\"weights\": " + repeat ("[", 70) + repeat ("]", 70) + "}";
    EXPECT_EQ (nam::guard::count_document_weights (deep.data(), deep.data() + deep.size()), -1);
}

// Refused from its text with the message of the loader's count after the
// parse; a document at the bound passes on to the parse.
TEST (DocumentBounds, TheProbesWorkIsCheckedBeforeTheParse)
{
    auto before = [] (int hidden) {
        const auto text = namtest::lstmDocument ({ 1, 1, hidden }, 1, std::nullopt).dump();
        return namtest::messageOf ([&] { nam::guard::check_probe_work_before_parse (text.data(), text.data() + text.size(), 4096); });
    };
    EXPECT_EQ (before (360), "(no exception)");
    EXPECT_EQ (before (361), "Model's probe (4096 frames of 1 models, 525512 multiply-adds per frame) exceeds the limit of the loader");
}

// A Linear model checks its own training rate first, with its own message;
// the loader's range applies to the rates it accepts, and to every other
// architecture. Checks of the document's shape come before both.
TEST (DocumentBounds, ALinearModelRefusesARateThatIsNotPositiveWithItsOwnMessage)
{
    const std::string own = "Linear training sample rate must be finite and positive, or unknown (-1)";
    const std::string range = "must lie within 1 to 768000 Hz";
    const struct { double rate; std::string message; } cases[] = {
        { 0.0, own }, { -2.0, own }, { -1e300, own }, { 0.5, range }, { 768001.0, range }, { 1e300, range },
    };
    for (const auto& c : cases)
    {
        const auto message = loadError (namtest::linearDocument ({ 8, true, 1, 1, "" }, 3, c.rate));
        EXPECT_NE (message.find (c.message), std::string::npos) << c.rate << ": " << message;
        EXPECT_NE (loadError (oneUnitLstm (c.rate)).find (range), std::string::npos) << c.rate;
    }
    for (const double rate : { -1.0, 1.0, 48000.0, 768000.0 })
        EXPECT_EQ (loadError (namtest::linearDocument ({ 8, true, 1, 1, "" }, 3, rate)), "(loaded)") << rate;
    EXPECT_EQ (loadError (namtest::withOneWeightLess (namtest::linearDocument ({ 8, true, 1, 1, "" }, 3, 0.0))),
               "Linear parameter count does not match impulse responses and output biases");
}

namespace
{
// The parse's estimate of the memory a value takes, as the bounded builder
// counts it: a slot of two values, a block from the allocator for a string
// or a container, an object member with its key's bytes.
constexpr std::size_t kValueBytes = 2 * sizeof (json), kHeapBytes = 48, kMemberBytes = 96;

struct Kind
{
    const char* name;
    std::string unit; // one value of the kind and its comma
    std::size_t estimate;
    std::string longer; // the unit with one byte more in its string or key, if it has one
};

// "[" fillers, one unit, a string of `tail` bytes, spaces, "]": as many
// one-digit fillers and spaces as put the estimate exactly on the budget of
// the text's size. `extra` units take the place of spaces at the same size.
std::string atTheBudget (const Kind& kind, int extra = 0, bool longerTail = false)
{
    constexpr long long allowance = (long long) nam::guard::kJsonBytesAllowance;
    constexpr long long perByte = (long long) nam::guard::kMaxJsonBytesPerByte;
    const long long fillers = allowance / 8 + 512; // each takes 32 for its 2 bytes
    for (long long tail = 0; tail < perByte; ++tail)
    {
        const long long estimate = (long long) (kValueBytes + kHeapBytes) * 2 + (long long) kValueBytes * fillers
                                   + (long long) kind.estimate + tail;
        const long long bytes = 2 + 2 * fillers + (long long) kind.unit.size() + tail + 2;
        const long long room = estimate - allowance - perByte * bytes;
        if (room < 0 || room % perByte != 0)
            continue;
        auto spaces = (std::size_t) (room / perByte);
        std::string text = "[" + repeat ("1,", (size_t) fillers) + kind.unit;
        for (int i = 0; i < extra; ++i)
        {
            EXPECT_GE (spaces, kind.unit.size());
            text += kind.unit;
            spaces -= kind.unit.size();
        }
        if (longerTail)
            --spaces;
        text += "\"" + std::string ((size_t) tail + (longerTail ? 1 : 0), 'x') + "\"" + std::string (spaces, ' ') + "]";
        return text;
    }
    ADD_FAILURE() << kind.name << ": no text lands on the budget";
    return {};
}
} // namespace

// The memory bound of the parse holds to the byte for every kind of value it
// counts: a text whose estimate lands exactly on its budget parses, and the
// same text refuses with one more value of the kind, or one more byte in a
// string or key, in the place of a space.
TEST (DocumentBounds, TheParseBudgetHoldsToTheByteForEveryKindOfValue)
{
    const std::string refused = "Model document needs more than 12 times its size in memory";
    const Kind kinds[] = {
        { "null", "null,", kValueBytes, "" },
        { "true", "true,", kValueBytes, "" },
        { "false", "false,", kValueBytes, "" },
        { "a negative integer", "-7,", kValueBytes, "" },
        { "an integer past the signed range", "18446744073709551615,", kValueBytes, "" },
        { "a fraction", "-2.5e-3,", kValueBytes, "" },
        { "a string", "\"abcdef\",", kValueBytes + kHeapBytes + 6, "\"abcdefg\"," },
        { "an empty string", "\"\",", kValueBytes + kHeapBytes, "\"a\"," },
        { "an empty array", "[],", kValueBytes + kHeapBytes, "" },
        { "an empty object", "{},", kValueBytes + kHeapBytes, "" },
        { "a key", "{\"weights\":0},", (kValueBytes + kHeapBytes) + (kMemberBytes + 7) + kValueBytes, "{\"weightsx\":0}," },
    };
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        const auto text = atTheBudget (kind);
        EXPECT_EQ (parseError (text), "(parsed)");
        EXPECT_EQ (parseError (atTheBudget (kind, 1)), refused) << "one more of the kind";
        EXPECT_EQ (parseError (atTheBudget (kind, 0, true)), refused) << "one more byte in a string";
        if (! kind.longer.empty())
        {
            // The unit's own string or key one byte longer, one space fewer.
            auto longer = text;
            const auto at = longer.find (kind.unit);
            longer.replace (at, kind.unit.size(), kind.longer);
            longer.erase (longer.size() - 2, 1);
            ASSERT_EQ (longer.size(), text.size());
            EXPECT_EQ (parseError (longer), refused) << "one more byte in its own string";
        }
    }
}

namespace
{
json linearOfOneTap (std::uint32_t seed) { return namtest::linearDocument ({ 1, true, 1, 1, "" }, seed, std::nullopt); }

// `levels` model documents, each inside the one around it, the innermost a
// one-tap Linear model.
json nestedComposites (int levels, bool containers, bool alternate)
{
    json doc = linearOfOneTap (1);
    for (int level = 1; level < levels; ++level)
    {
        const bool container = alternate ? level % 2 == 0 : containers;
        doc = container ? namtest::containerDocument ({ { 1.0, doc } }) : namtest::sequentialDocument ({ doc });
    }
    return doc;
}

json compositeOf (int children, bool container)
{
    std::vector<json> models;
    std::vector<std::pair<double, json>> submodels;
    for (int i = 0; i < children; ++i)
    {
        models.push_back (linearOfOneTap ((std::uint32_t) i + 1));
        submodels.emplace_back ((double) (i + 1) / children, models.back());
    }
    return container ? namtest::containerDocument (submodels) : namtest::sequentialDocument (models);
}

json nestedObjects (int depth)
{
    json value = 0;
    for (int i = 0; i < depth; ++i)
        value = json { { "a", value } };
    return value;
}

json deepestReceptiveWaveNet (int dilation)
{
    namtest::WaveNetSpec spec = namtest::tinyWaveNet();
    spec.arrays[0].kernel_sizes = { 2 };
    spec.arrays[0].dilations = { dilation };
    return namtest::waveNetDocument (spec);
}

json convNetSpanning (int span)
{
    namtest::ConvNetShape shape;
    shape.channels = 1;
    shape.batchnorm = false;
    shape.dilations = { span / 2, span - 1 - span / 2 }; // 1 + the dilations
    return namtest::convNetDocument (shape, 1, std::nullopt);
}
} // namespace

// Every bound of a model document, exactly at its limit and a step past:
// the nesting of composites (8 documents, of either kind and mixed), the
// models of a document (64, a chain or a container and their children), the
// version's length (32), the nesting of the document's values (64, arrays or
// objects) and the receptive field (2^20 frames, of a WaveNet or a ConvNet).
TEST (DocumentBounds, EachBoundLoadsAtItsLimitAndRefusesAStepPast)
{
    const std::string nested = "Model documents are nested deeper than 8 levels";
    const std::string models = "Model document holds more than 64 models";
    const std::string deep = "Model document nests deeper than 64 levels";
    const auto version = [] (size_t length) {
        return namtest::with (linearOfOneTap (1), "version", std::string (length - 4, '0') + ".6.0");
    };
    const struct { const char* name; json atLimit, past; std::string refusal; } bounds[] = {
        { "chains in chains", nestedComposites (8, false, false), nestedComposites (9, false, false), nested },
        { "containers in containers", nestedComposites (8, true, false), nestedComposites (9, true, false), nested },
        { "chains and containers", nestedComposites (8, false, true), nestedComposites (9, false, true), nested },
        { "a chain of children", compositeOf (63, false), compositeOf (64, false), models },
        { "a container of submodels", compositeOf (63, true), compositeOf (64, true), models },
        { "the version", version (32), version (33), "Model config is an unsupported version 0" },
        // The document's object is the first level.
        { "arrays in the metadata", namtest::with (linearOfOneTap (1), "metadata", namtest::nestedArrays (63)),
          namtest::with (linearOfOneTap (1), "metadata", namtest::nestedArrays (64)), deep },
        { "objects in the metadata", namtest::with (linearOfOneTap (1), "metadata", nestedObjects (63)),
          namtest::with (linearOfOneTap (1), "metadata", nestedObjects (64)), deep },
        { "a WaveNet's receptive field", deepestReceptiveWaveNet (1 << 20), deepestReceptiveWaveNet ((1 << 20) + 1),
          "Model's receptive field (1048577 frames) exceeds the limit of 1048576" },
        { "a ConvNet's receptive field", convNetSpanning (1 << 20), convNetSpanning ((1 << 20) + 1), "ConvNet receptive field is too large" },
    };
    for (const auto& b : bounds)
    {
        SCOPED_TRACE (b.name);
        EXPECT_EQ (loadError (b.atLimit), "(loaded)");
        const auto message = loadError (b.past);
        EXPECT_EQ (message.substr (0, b.refusal.size()), b.refusal) << message;
    }
}

// The tally of one document, from the loader's side: the documents nested
// in it (8), its models (64), the frames of its prewarm (2^21) and the work
// of its prewarm and probe (2^31 multiply-adds), each at its limit and a
// step past.
TEST (DocumentBounds, TheDocumentsTallyHoldsAtEachLimit)
{
    using nam::guard::ModelNesting;
    const auto nestedThrows = [] (int levels) {
        return namtest::messageOf ([&] {
            std::vector<std::unique_ptr<ModelNesting>> open;
            for (int i = 0; i < levels; ++i)
                open.push_back (std::make_unique<ModelNesting>());
        });
    };
    EXPECT_EQ (nestedThrows (8), "(no exception)");
    EXPECT_EQ (nestedThrows (9), "Model documents are nested deeper than 8 levels");

    const auto counted = [] (int count) {
        return namtest::messageOf ([&] {
            ModelNesting nesting;
            for (int i = 0; i < count; ++i)
                nesting.count_model (0);
        });
    };
    EXPECT_EQ (counted (64), "(no exception)");
    EXPECT_EQ (counted (65), "Model document holds more than 64 models");

    // One model of 768 weights costs 1024 a frame: 2^21 frames are 2^31.
    const auto prewarm = [] (long long frames, long long probe, std::size_t weights) {
        return namtest::messageOf ([&] {
            ModelNesting nesting (probe);
            nesting.count_model (weights);
            nesting.check_prewarm (frames);
        });
    };
    const long long most = nam::guard::kMaxPrewarmFrames;
    EXPECT_EQ (prewarm (most, 0, 0), "(no exception)");
    EXPECT_EQ (prewarm (most + 1, 0, 0), "Model's prewarm (2097153 frames of 1 models) exceeds the limit of the loader");
    EXPECT_EQ (prewarm (most, 0, 768), "(no exception)");
    EXPECT_EQ (prewarm (most, 0, 769), "Model's prewarm (2097152 frames of 1 models) exceeds the limit of the loader");
    EXPECT_EQ (prewarm (most - 4096, 4096, 768), "(no exception)");
    EXPECT_EQ (prewarm (most - 4095, 4096, 768),
               "Model's prewarm and probe (2097153 frames of 1 models, 1024 multiply-adds per frame) exceeds the limit of the loader");
}
