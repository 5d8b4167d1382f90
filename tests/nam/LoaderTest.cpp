/*
 * Checks how a JSON model document becomes a model: which architectures are registered, which
 * versions load, which error a broken document gives, and which metadata reaches the result. Two
 * test parsers join the process-wide registry once, and documents that name them can exercise the
 * loader without a real network. The local loadError registers them and gives back "(loaded)" or
 * the error message, which the tests compare as text. Tests that call nam::get_dsp directly have
 * to call registerTestArchitectures first. The closing tests feed the guards oversized documents
 * and awkward integers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "nam/document_guards.h"
#include "nam/get_dsp.h"
#include "nam/registry.h"
#include "support/nam/ArchitectureDocuments.h"
#include "support/nam/ModelDocuments.h"

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace loader_test
{

namespace
{
using nlohmann::json;

// A test architecture: a pass-through model that wants exactly config
// "weights" weights, and counts the configurations alive.
int gLiveConfigs = 0;

// The constructor counts up and the destructor counts down, so gLiveConfigs is back at zero once
// the loader has released what a parser gave it. Keep instances behind a unique_ptr: an implicit
// copy would be counted down but not up.
struct PassThroughConfig : nam::ModelConfig
{
    int expected;
    bool failCreate;
    PassThroughConfig (int e, bool f) : expected (e), failCreate (f) { ++gLiveConfigs; }
    ~PassThroughConfig() override { --gLiveConfigs; }
    std::unique_ptr<nam::DSP> create (std::vector<float> weights, double rate) override
    {
        // The model exists before the check, so a throw below also has to unwind a finished DSP. A
        // forced failure and a wrong count share one message; with failCreate set, the text
        // appears even when the counts agree.
        auto model = std::make_unique<nam::DSP> (1, 1, rate);
        if (failCreate || static_cast<int> (weights.size()) != expected)
            throw std::runtime_error ("pass-through wants " + std::to_string (expected) + " weights");
        return model;
    }
};

void registerTestArchitectures()
{
    // The registry outlives each test and refuses a name it already holds, so a second pass
    // through the registrations would throw. The flag makes the call cheap to repeat from every
    // test.
    static bool done = false;
    if (done)
        return;
    done = true;
    nam::register_builtins();
    // "weights" is required, and at() throws when it is absent; "fail" is optional and defaults to
    // false.
    nam::ConfigParserRegistry::instance().RegisterParser ("TestPassThrough", [] (const json& config, double) {
        return std::make_unique<PassThroughConfig> (config.at ("weights").get<int>(), config.value ("fail", false));
    });
    // Loads the document nested under "inner" through the loader itself.
    nam::ConfigParserRegistry::instance().RegisterParser ("TestNested", [] (const json& config, double) -> std::unique_ptr<nam::ModelConfig> {
        // The inner model is thrown away; what matters is that a refusal of the inner document
        // escapes from this parser and fails the outer load as well. The outer config then wants 0
        // weights, so documents naming TestNested carry an empty weight list.
        nam::get_dsp (config.at ("inner"));
        return std::make_unique<PassThroughConfig> (0, false);
    });
}

// The same number goes into the config and sets the length of the weight list, so the document
// loads as it stands. Tests then break one thing at a time with the namtest helpers.
json passThrough (const std::string& version = "0.6.0", int weights = 2)
{
    return namtest::document ("TestPassThrough", json { { "weights", weights } }, namtest::seededWeights (static_cast<size_t> (weights), 1), version);
}

using namtest::endsWith;

// Registers before loading, so each test also works when it is run alone. errOut, when given,
// receives the warning text that the version tests examine.
std::string loadError (const json& doc, std::string* errOut = nullptr)
{
    registerTestArchitectures();
    return namtest::loadError (doc, errOut);
}

TEST (ArchitectureRegistry, HoldsTheSixArchitectures)
{
    registerTestArchitectures();
    auto names = nam::ConfigParserRegistry::instance().names();
    // The registry may already hold the parsers added above, so names that begin with "Test" are
    // dropped; rfind with position 0 matches at the start only. Sorting frees the comparison from
    // the registry's own order.
    names.erase (std::remove_if (names.begin(), names.end(), [] (const std::string& n) { return n.rfind ("Test", 0) == 0; }), names.end());
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string> { "ConvNet", "LSTM", "Linear", "Sequential", "SlimmableContainer", "WaveNet" }));
    EXPECT_EQ (nam::ConfigParserRegistry::instance().find ("wavenet"), nullptr);
    try
    {
        // The name is taken, so the call has to throw on that alone; the null parser is never run.
        nam::ConfigParserRegistry::instance().RegisterParser ("WaveNet", nullptr);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Config parser already registered for: WaveNet");
    }
    EXPECT_STREQ (nam::SLIMMABLE_METHOD, "slice_channels_uniform");
}

TEST (ArchitectureRegistry, LinearLstmConvNetAndCompositesBuildThroughTheRegistry)
{
    const auto linear = namtest::linearDocument ({}, 1);
    const json documents[] = { linear, namtest::lstmDocument ({}, 2), namtest::convNetDocument ({}, 3),
                               namtest::sequentialDocument ({ linear }), namtest::containerDocument ({ { 1.0, linear } }) };
    for (const auto& doc : documents)
        EXPECT_EQ (loadError (doc), "(loaded)") << doc["architecture"];
}

TEST (ModelLoading, VersionGate)
{
    struct Case
    {
        const char* version;
        int support;
    };
    // Support 2 loads silently, 1 loads with a warning, 0 is refused. The parts are compared as
    // numbers, so "00.07.00" counts as 0.7.0, but there must be exactly three of them with nothing
    // around them: a leading "v", a trailing space, two parts or four all give 0.
    const Case cases[] = {
        { "0.5.0", 2 }, { "0.6.3", 2 }, { "0.7.0", 2 }, { "00.07.00", 2 }, { "0.7.1", 1 }, { "0.7.2", 1 },
        { "0.4.9", 0 }, { "0.8.0", 0 }, { "1.0.0", 0 }, { "v0.7.0", 0 }, { "0.7.0 ", 0 }, { "0.7", 0 }, { "0.7.0.1", 0 }, { "", 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (nam::is_version_supported (c.version), c.support) << c.version;
        std::string err;
        const std::string message = loadError (passThrough (c.version), &err);
        if (c.support == 0)
            EXPECT_EQ (message, std::string ("Model config is an unsupported version ") + c.version + ".");
        else
            EXPECT_EQ (message, "(loaded)") << c.version;
        // One load is expected to give the warning twice, hence line + line below. Full support
        // and refusal both leave the error text empty.
        const std::string line = std::string ("Model config is a partially-supported version ") + c.version + ". Continuing with partial support.\n";
        EXPECT_EQ (err, c.support == 1 ? line + line : "") << c.version;
    }
    // 99999999999 does not fit a 32-bit int, whose largest value is 2147483647. This has its own
    // message, distinct from that of a version which is readable but unsupported.
    EXPECT_EQ (loadError (passThrough ("99999999999.0.0")), "Version string out of range: 99999999999.0.0");
}

TEST (ModelLoading, NestedDocumentsPassTheGateOnTheirOwn)
{
    std::string err;
    // Outer and inner document are both 0.7.2, and each gives its warning twice, so four lines are
    // expected. Were the inner one let through unchecked, there would be two.
    const json doc = namtest::document ("TestNested", json { { "inner", passThrough ("0.7.2") } }, {}, "0.7.2");
    EXPECT_EQ (loadError (doc, &err), "(loaded)");
    size_t lines = 0;
    // Each warning holds "partially" once; its closing "partial support" does not match, so the
    // hits equal the lines.
    for (size_t p = err.find ("partially"); p != std::string::npos; p = err.find ("partially", p + 1))
        ++lines;
    EXPECT_EQ (lines, 4u);
}

TEST (ModelLoading, ErrorsInTheOrderTheDocumentIsRead)
{
    struct Case
    {
        json doc;
        // Only the end is compared, because the JSON library puts its own exception name and
        // number in front of the text.
        const char* messageEnd;
    };
    // Cases with two faults pin the order of the checks. Version 0.8.0 without weights must report
    // the version, and architecture "Foo" without weights must report the weights, so the weights
    // are looked at before the parser is looked up. Only with its weights in place does "Foo"
    // reach the registry's message.
    const Case cases[] = {
        { json::array(), "cannot use operator[] with a string argument with array" },
        { namtest::without (passThrough(), "version"), "Model document is missing \"version\"" },
        { namtest::with (passThrough(), "version", 0.7), "type must be string, but is number" },
        { namtest::without (passThrough ("0.8.0"), "weights"), "Model config is an unsupported version 0.8.0." },
        { namtest::without (passThrough(), "config"), "Model document is missing \"config\"" },
        { namtest::without (namtest::with (passThrough(), "architecture", "Foo"), "weights"), "Corrupted model file is missing weights." },
        { namtest::with (passThrough(), "weights", json { "a" }), "type must be number, but is string" },
        { namtest::with (passThrough(), "weights", 3), "type must be array, but is number" },
        { namtest::without (passThrough(), "architecture"), "Model document is missing \"architecture\"" },
        { namtest::with (passThrough(), "architecture", 1), "type must be string, but is number" },
        { namtest::with (passThrough(), "sample_rate", "48000"), "type must be number, but is string" },
        { namtest::with (passThrough(), "sample_rate", true), "type must be number, but is boolean" },
        { namtest::with (passThrough(), "sample_rate", nullptr), "type must be number, but is null" },
        { namtest::with (passThrough(), "metadata", json { { "loudness", "x" } }), "type must be number, but is string" },
        { namtest::with (passThrough(), "metadata", json { { "loudness", true } }), "type must be number, but is boolean" },
        { namtest::with (passThrough(), "architecture", "Foo"), "No config parser registered for architecture: Foo" },
        { namtest::withOneWeightMore (passThrough()), "pass-through wants 2 weights" },
    };
    for (const auto& c : cases)
    {
        const std::string message = loadError (c.doc);
        EXPECT_TRUE (endsWith (message, c.messageEnd)) << c.doc.dump().substr (0, 200) << "\n -> " << message;
    }
}

TEST (ModelLoading, MetadataAndSampleRateTravelWithTheModel)
{
    registerTestArchitectures();
    auto model = nam::get_dsp (passThrough());
    // A document without a sample rate gives -1, the mark for an unknown rate. An explicit null is
    // an error instead, as the cases above show.
    EXPECT_EQ (model->GetExpectedSampleRate(), -1.0);
    EXPECT_FALSE (model->HasLoudness());

    model = nam::get_dsp (namtest::with (namtest::with (passThrough(), "sample_rate", 44100), "metadata", json { { "loudness", -18.5 } }));
    EXPECT_EQ (model->GetExpectedSampleRate(), 44100.0);
    EXPECT_EQ (model->GetLoudness(), -18.5);
    EXPECT_FALSE (model->GetInputLevel().has_value());
    EXPECT_FALSE (model->GetOutputLevel().has_value());

    // A null loudness counts as absent, unlike a null sample_rate, which is refused.
    model = nam::get_dsp (namtest::with (passThrough(), "metadata", json { { "loudness", nullptr }, { "input_level_dbu", 3.3 }, { "output_level_dbu", -2 } }));
    EXPECT_FALSE (model->HasLoudness());
    // 3.3 and 3.3f differ when compared as doubles, so this expects a level that has been rounded
    // to single precision.
    EXPECT_EQ (model->GetInputLevel().value(), 3.3f);
    EXPECT_EQ (model->GetOutputLevel().value(), -2.0f);

    // Metadata that is an array rather than an object does not stop the load; it simply yields no
    // loudness.
    EXPECT_FALSE (nam::get_dsp (namtest::with (passThrough(), "metadata", json::array ({ 1, 2 })))->HasLoudness());

    nam::dspData record;
    nam::get_dsp (passThrough(), record);
    EXPECT_EQ (record.architecture, "TestPassThrough");
    EXPECT_EQ (record.weights.size(), 2u);
}

TEST (ModelLoading, PrewarmOptionReachesModelsBuiltDuringTheLoad)
{
    registerTestArchitectures();
    nam::DspLoadOptions off;
    off.prewarm_on_reset = false;
    EXPECT_FALSE (nam::get_dsp (passThrough(), off)->GetPrewarmOnReset());
    // The option holds for one load. The global default has to read true afterwards, both when the
    // load succeeds and when create throws, or later loads in the process would inherit the
    // setting.
    EXPECT_TRUE (nam::gPrewarmOnResetDefault);
    EXPECT_THROW (nam::get_dsp (namtest::withOneWeightMore (passThrough()), off), std::runtime_error);
    EXPECT_TRUE (nam::gPrewarmOnResetDefault);
    EXPECT_TRUE (nam::get_dsp (passThrough())->GetPrewarmOnReset());
}

TEST (ModelLoading, AFailedCreateLeavesNothingBehind)
{
    registerTestArchitectures();
    // Zero weights are wanted and zero are given, so only the "fail" flag can make create throw.
    // The count of live configs then shows that the config was destroyed while the exception
    // passed through the loader.
    const json doc = namtest::document ("TestPassThrough", json { { "weights", 0 }, { "fail", true } }, {});
    EXPECT_EQ (loadError (doc), "pass-through wants 0 weights");
    EXPECT_EQ (gLiveConfigs, 0);
}

TEST (ModelDocumentGuards, HostileDocumentsAreRefusedInBoundedTime)
{
    struct Case
    {
        const char* name;
        json doc;
    };
    // The innermost document and each wrapper would load on their own, so the depth alone is the
    // reason to refuse. Every level enters the loader again while the outer call is still running.
    json nested = passThrough();
    for (int i = 0; i < 12; ++i)
        nested = namtest::document ("TestNested", json { { "inner", nested } }, {});
    // 1e39 is finite as a double but above the largest float, about 3.4e38, so it turns infinite
    // when narrowed. The loop asks only for a refusal, not for a particular message.
    const Case cases[] = {
        { "long version", passThrough (std::string (100000, '7')) },
        { "deep config", namtest::with (passThrough(), "config", namtest::nestedArrays (100000)) },
        { "deep metadata", namtest::with (passThrough(), "metadata", namtest::nestedArrays (65)) },
        { "nested documents", nested },
        { "infinite weight", namtest::with (passThrough(), "weights", json::parse ("[1e39, 0]")) },
    };
    for (const auto& c : cases)
        EXPECT_NE (loadError (c.doc), "(loaded)") << c.name;

    // The counterpart to the 65 levels refused above: moderate nesting must still load, so a limit
    // on metadata depth has to lie between the two.
    EXPECT_EQ (loadError (namtest::with (passThrough(), "metadata", namtest::nestedArrays (40))), "(loaded)");
}

TEST (ModelDocumentGuards, IntegersOfAConfiguration)
{
    struct Case
    {
        json value;
        bool ok;
        int expected;
    };
    // A value passes when it is a whole number within int: 6.0 gives 6 and true gives 1, while 6.5
    // is refused rather than rounded. 1e10 and 3000000000 are whole but exceed 2147483647. The
    // expected value is not read for refused cases.
    const Case cases[] = {
        { 3, true, 3 }, { 6.0, true, 6 }, { true, true, 1 }, { -7, true, -7 },
        { 6.5, false, 0 }, { 1e10, false, 0 }, { 3000000000u, false, 0 }, { "3", false, 0 }, { nullptr, false, 0 }, { json::array(), false, 0 },
    };
    for (const auto& c : cases)
    {
        if (c.ok)
            EXPECT_EQ (nam::guard::to_int (c.value, "channels"), c.expected);
        else
            EXPECT_THROW (nam::guard::to_int (c.value, "channels"), std::exception) << c.value.dump();
    }
    EXPECT_THROW (nam::guard::to_int_at_least (json (0), 1, "groups"), std::invalid_argument);
    // 2^40 times 2^40 is 2^80, which 64 bits cannot hold; the product has to throw instead of
    // wrapping to a small size.
    EXPECT_THROW (nam::guard::checked_mul (1LL << 40, 1LL << 40), std::length_error);
}

} // namespace
} // namespace loader_test
