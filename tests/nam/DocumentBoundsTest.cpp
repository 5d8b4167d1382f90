// What a model document may ask of the loader: the rate it sizes its prewarm
// by, the models it holds, the work of its prewarm, and the nesting and memory
// of its text while it is parsed. Each bound is met by a hostile document that
// used to block the loading thread for minutes or take gigabytes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "nam/document_guards.h"
#include "nam/get_dsp.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"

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
        const auto started = std::chrono::steady_clock::now();
        const auto message = loadError (c.doc);
        EXPECT_NE (message.find (c.message), std::string::npos) << c.name << ": " << message;
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (5)) << c.name;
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
