/*
 * Checks how the interface language is chosen and remembered, and how texts are translated and
 * their placeholders filled. The fixture controls three inputs of the choice: the settings file on
 * disk, the GRIVO_LANG variable and a fake source for the system's display language. isJapanese()
 * keeps its first answer, so a case that changes an input must also cause a new decision, through
 * useSystem() or setMode(), before it looks at the result. The last two tests need no fixture: one
 * walks the translation table row by row, the other watches the process locale.
 */
#include "text/Localisation.h"

#include "processor/GrivoProcessor.h"
#include "files/UserFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

// A namespace of its own: other test files define helpers of the same names,
// and a batched build compiles them into one unit.
namespace localisation_test
{

namespace
{
namespace lang = grivo::lang;

// Japanese literals go through this because juce::String's plain const char* constructor expects
// ASCII; ASCII expectations are compared without it.
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

// Each case sets the stored file, GRIVO_LANG and the system's display
// language, and starts from an undecided language.
class LanguageTest : public ::testing::Test
{
protected:
    // The source is handed over as a plain function address, which can carry no state, so its
    // answer lives in this static. Changing the string alters what the next query returns without
    // touching a decision already made.
    static inline juce::String displayLanguage;
    static juce::String fakeDisplayLanguage() { return displayLanguage; }

    void SetUp() override
    {
        // Recursive because some tests leave a folder, even one with a file in it, under the name
        // Settings.xml.
        settings().deleteRecursively();
        unsetenv ("GRIVO_LANG");
        useSystem ("en-US");
    }

    // The file, the variable and the fake source all outlive a test object, so they are cleared
    // here for whatever runs next in the same process.
    void TearDown() override
    {
        settings().deleteRecursively();
        unsetenv ("GRIVO_LANG");
        lang::setDisplayLanguageSource (nullptr);
    }

    // The path lies in the data folder the processor itself reports, so two runs sharing that
    // folder at once would overwrite each other's settings.
    static juce::File settings() { return GrivoProcessor::getDataFolder().getChildFile ("Settings.xml"); }

    // An ASSERT that fails here leaves only this helper: the failure is recorded, but the calling
    // test carries on.
    static void writeSettings (const juce::String& text)
    {
        settings().getParentDirectory().createDirectory();
        ASSERT_TRUE (settings().replaceWithText (text));
    }

    // Also makes the next isJapanese() decide again.
    static void useSystem (const juce::String& language)
    {
        displayLanguage = language;
        lang::setDisplayLanguageSource (&fakeDisplayLanguage);
    }

    // No value removes the variable, while an empty string sets it to empty. The two are kept
    // apart so that a case can show both lead to the same decision.
    static void setGrivoLang (const std::optional<std::string>& value)
    {
        if (value)
            setenv ("GRIVO_LANG", value->c_str(), 1);
        else
            unsetenv ("GRIVO_LANG");
    }
};

// The file is rewritten for each row with no reset in between, so getMode() must read it anew on
// every call, unlike isJapanese().
TEST_F (LanguageTest, StoredModeIsReadAsALongAndClamped)
{
    // Leading spaces and a sign are accepted and reading stops at the first character that is no
    // digit, so "1.9" gives 1 and "x1" gives 0. The result is then limited to 0..2: "7" becomes 2
    // and "-3" becomes 0. Numbers too big for a long must end at the limit on their own side, not
    // wrap round to some other mode.
    struct Case { const char* attribute; int mode; };
    const Case cases[] {
        { "0", 0 }, { "1", 1 }, { "2", 2 },
        { "7", 2 }, { "-3", 0 }, { "abc", 0 }, { "", 0 },
        { " 2", 2 }, { "   1", 1 }, { "+1", 1 }, { "-0", 0 },
        { "2x", 2 }, { "1.9", 1 }, { "1 2", 1 }, { "x1", 0 },
        { "99999999999999999999", 2 }, { "-99999999999999999999", 0 },
    };
    for (const auto& c : cases)
    {
        writeSettings (juce::String ("<GrivoSettings quality=\"1\" language=\"") + c.attribute + "\"/>");
        EXPECT_EQ (lang::getMode(), c.mode) << "language=\"" << c.attribute << "\"";
    }
}

TEST_F (LanguageTest, StoredModeIsAutomaticWithoutAReadableAttribute)
{
    EXPECT_EQ (lang::getMode(), 0) << "no file";

    struct Case { const char* file; int mode; };
    const Case cases[] {
        { "<GrivoSettings quality=\"1\"/>", 0 },
        { "not xml at all", 0 },
        { "<a><?x?>text</a>", 0 },                      // refused by the guarded reader
        { "<Anything language=\"2\"/>", 2 },            // the root's name plays no part
        { "<GrivoSettings><x language=\"2\"/></GrivoSettings>", 0 },
    };
    for (const auto& c : cases)
    {
        writeSettings (c.file);
        EXPECT_EQ (lang::getMode(), c.mode) << c.file;
    }

    // The file of the last row has to go first, as a folder cannot be created over it.
    settings().deleteFile();
    settings().createDirectory();
    EXPECT_EQ (lang::getMode(), 0) << "a folder named Settings.xml";
}

TEST_F (LanguageTest, DecisionFollowsModeThenEnvironmentThenSystem)
{
    using Env = std::optional<std::string>;
    // A null stored value means no settings file at all, and an Env without a value means
    // GRIVO_LANG is not set. For example, stored "1" gives English although both the variable and
    // the system say Japanese.
    struct Case { const char* stored; Env env; const char* system; bool japanese; };
    const Env unset;
    const Case cases[] {
        { nullptr, unset, "ja-JP", true },
        { nullptr, unset, "en-US", false },
        { nullptr, unset, "Japanese-Japan", true },   // the framework's Linux form
        { nullptr, unset, "JA", true },
        { nullptr, unset, "", false },
        { nullptr, unset, "jp", false },
        { "0", unset, "ja-JP", true },
        { "1", Env ("ja"), "ja-JP", false },           // stored English beats both
        { "2", unset, "en-US", true },                 // stored Japanese on an English system
        { "2", Env ("en"), "en-US", true },
        { "7", unset, "en-US", true },                 // clamped to Japanese
        { "-3", unset, "ja-JP", true },                // clamped to automatic
        { nullptr, Env ("JA"), "en-US", true },
        { nullptr, Env ("jA_jp"), "en-US", true },
        { nullptr, Env ("japanese"), "en-US", true },
        { nullptr, Env ("ja"), "", true },
        { nullptr, Env ("en"), "ja-JP", false },
        { nullptr, Env ("de_DE"), "ja-JP", false },
        { nullptr, Env (" ja"), "ja-JP", false },      // must start with ja
        { nullptr, Env (""), "ja-JP", true },          // empty counts as unset
        { nullptr, Env (""), "en-US", false },
    };
    for (const auto& c : cases)
    {
        // Without this, a row with no stored mode would read the file of the row before it.
        settings().deleteFile();
        if (c.stored != nullptr)
            writeSettings (juce::String ("<GrivoSettings language=\"") + c.stored + "\"/>");
        setGrivoLang (c.env);
        // Needed in each row even when the language is the same as before: it drops the kept
        // decision, which would otherwise answer for all later rows.
        useSystem (c.system);
        EXPECT_EQ (lang::isJapanese(), c.japanese)
            << "stored " << (c.stored ? c.stored : "none") << ", GRIVO_LANG " << (c.env ? "\"" + *c.env + "\"" : "unset")
            << ", system \"" << c.system << "\"";
    }
}

TEST_F (LanguageTest, DecisionIsKeptUntilTheModeIsSet)
{
    useSystem ("en-US");
    // This first call makes the decision that the changes below must not disturb.
    ASSERT_FALSE (lang::isJapanese());

    // Neither the environment, the file nor the system is read again.
    setenv ("GRIVO_LANG", "ja", 1);
    // Assigned directly, since useSystem() would also make the language be decided again.
    displayLanguage = "ja-JP";
    writeSettings ("<GrivoSettings language=\"2\"/>");
    EXPECT_FALSE (lang::isJapanese());
    EXPECT_EQ (grivo::tr ("Save"), "Save");

    // Setting a mode stores it and drops the kept answer, so the next call decides from the new
    // mode and tr() changes with it.
    lang::setMode (lang::japanese);
    EXPECT_TRUE (lang::isJapanese());
    EXPECT_EQ (grivo::tr ("Save"), u8 ("保存"));

    lang::setMode (lang::english);
    EXPECT_FALSE (lang::isJapanese());
    lang::setMode (lang::automatic);
    EXPECT_TRUE (lang::isJapanese()) << "automatic follows GRIVO_LANG=ja";
}

TEST_F (LanguageTest, SetModeKeepsTheRootAndItsOtherAttributes)
{
    // The rows cover a file with no language attribute yet, one whose attribute is overwritten,
    // and one with another root name and a child element, which must both survive.
    struct Case { const char* before; const char* root; };
    const Case cases[] {
        { "<GrivoSettings quality=\"1\" autoGain=\"1\" autoGainDb=\"3.5\"/>", "GrivoSettings" },
        { "<GrivoSettings language=\"1\" quality=\"1\" autoGain=\"1\" autoGainDb=\"3.5\"/>", "GrivoSettings" },
        { "<OldName quality=\"1\" autoGain=\"1\" autoGainDb=\"3.5\"><Child keep=\"yes\"/></OldName>", "OldName" },
    };
    for (const auto& c : cases)
    {
        writeSettings (c.before);
        lang::setMode (lang::japanese);
        // Read back from disk, so the checks see what was stored and not something held in memory.
        const auto xml = grivo::readUserXmlFile (settings());
        ASSERT_NE (xml, nullptr) << c.before;
        EXPECT_EQ (xml->getTagName(), c.root);
        EXPECT_EQ (xml->getStringAttribute ("language"), "2");
        EXPECT_EQ (xml->getIntAttribute ("quality"), 1);
        EXPECT_EQ (xml->getIntAttribute ("autoGain"), 1);
        EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("autoGainDb"), 3.5);
        EXPECT_EQ (xml->getNumChildElements(), juce::String (c.before).contains ("Child") ? 1 : 0);
        EXPECT_EQ (lang::getMode(), 2);
    }
}

TEST_F (LanguageTest, SetModeCreatesOrReplacesAnUnreadableFile)
{
    // In turn: no file, XML cut off inside a tag, and an empty file. Each must end as a new root
    // holding the language alone.
    struct Case { const char* before; };
    const Case cases[] { { nullptr }, { "<GrivoSettings language=" }, { "" } };
    for (const auto& c : cases)
    {
        settings().deleteFile();
        if (c.before != nullptr)
            writeSettings (c.before);
        lang::setMode (lang::english);
        const auto xml = grivo::readUserXmlFile (settings());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "GrivoSettings");
        EXPECT_EQ (xml->getStringAttribute ("language"), "1");
        EXPECT_EQ (xml->getNumAttributes(), 1);
    }
}

TEST_F (LanguageTest, SetModeThatCannotWriteStillDecidesAgain)
{
    setenv ("GRIVO_LANG", "en", 1);
    useSystem ("ja-JP");
    // GRIVO_LANG=en outweighs the Japanese system here, so the kept answer is English before the
    // failing write.
    ASSERT_FALSE (lang::isJapanese());

    // Creating the child also creates Settings.xml as its parent folder. With something inside, a
    // plain delete cannot remove the folder to make room for a file.
    ASSERT_TRUE (settings().getChildFile ("in the way").create());
    // The kept answer is still English after this; only a new decision can turn it to Japanese.
    unsetenv ("GRIVO_LANG");
    lang::setMode (lang::japanese); // the write fails: the folder is in the way
    EXPECT_TRUE (settings().isDirectory());
    EXPECT_TRUE (lang::isJapanese()) << "decided again: automatic, system ja-JP";
}

TEST_F (LanguageTest, TextsInEachLanguage)
{
    // A null text means the row is not checked in that language. In English the key itself comes
    // back, so ABOUT_TEXT returns its own name.
    struct Case { const char* key; const char* english; const char* japanese; };
    const Case cases[] {
        { "OK", "OK", "OK" },
        { "Save", "Save", "保存" },
        { "LANGUAGE", "LANGUAGE", "言語 / LANGUAGE" },
        { "MIC A", "MIC A", "MIC A" },                         // not in the table
        { "save", "save", "save" },                            // keys are case-sensitive
        { "Save ", "Save ", "Save " },
        { "", "", "" },
        { "ABOUT_TEXT", "ABOUT_TEXT", nullptr },               // a name, not an English text
        { "ABOUT_ON", "ABOUT_ON", "オン" },
        { "Mic placement works with\nthe built-in cabinets", "Mic placement works with\nthe built-in cabinets",
          "マイク配置は内蔵キャビネットで\n使えます" },
        { "Delete \"%1\"?", "Delete \"%1\"?", "「%1」を削除しますか？" },
    };
    for (const auto japanese : { false, true })
    {
        // Once per language is enough, as the decision is kept for all rows of the inner loop.
        useSystem (japanese ? "ja-JP" : "en-US");
        for (const auto& c : cases)
        {
            const auto* expected = japanese ? c.japanese : c.english;
            if (expected != nullptr)
            {
                EXPECT_EQ (grivo::tr (c.key), u8 (expected)) << (japanese ? "ja: " : "en: ") << c.key;
            }
        }
    }
}

// Each placeholder of the template is filled once, in one pass: what an
// argument brings in (a name made of "%2"s) stays as it is.
TEST_F (LanguageTest, PlaceholdersAreFilledInOnePassOverTheTemplate)
{
    // The values a and b fill %1 and %2. With "SLOT %1", "%2" and "x", replacing one placeholder
    // after the other would give "SLOT x"; one pass over the template gives "SLOT %2".
    struct Case { const char* key; const char* a; const char* b; const char* english; const char* japanese; };
    const Case cases[] {
        { "Delete \"%1\"?", "Clean", "", "Delete \"Clean\"?", "「Clean」を削除しますか？" },
        { "SLOT %1", "3", "unused", "SLOT 3", "スロット 3" },
        { "SLOT %1", "%2", "x", "SLOT %2", "スロット %2" },      // %2 brought in by the first argument
        { "SLOT %1", "%1", "x", "SLOT %1", "スロット %1" },      // not replaced twice
        { "SLOT %1", "100%", "2", "SLOT 100%", "スロット 100%" }, // a % at an argument's end meets no digit of the template
        { "GRIVO %1 is available (this is v%2)", "v2.0.0", "1.9.0",
          "GRIVO v2.0.0 is available (this is v1.9.0)", "GRIVO v2.0.0 が公開されています（現在は v1.9.0）" },
        { "%1 and %1, %2 and %2", "a", "b", "a and a, b and b", "a and a, b and b" },
        { "Pedal %1 on/off", "", "", "Pedal  on/off", "ペダル オン／オフ" },
    };
    for (const auto japanese : { false, true })
    {
        useSystem (japanese ? "ja-JP" : "en-US");
        for (const auto& c : cases)
            EXPECT_EQ (grivo::trf (c.key, c.a, c.b), u8 (japanese ? c.japanese : c.english))
                << (japanese ? "ja: " : "en: ") << c.key << " / " << c.a << " / " << c.b;
    }
}

TEST_F (LanguageTest, ALongArgumentOfPlaceholdersGoesInWhole)
{
    useSystem ("en-US");
    const auto name = juce::String::repeatedString ("%2", 20000);
    // The counter is compared with its value before the call, since earlier tests may have raised
    // it. One call must add one, however many placeholders the argument contains.
    const auto before = grivo::filledTexts();
    const auto text = grivo::trf ("Delete \"%1\"?", name, "x");
    EXPECT_EQ (grivo::filledTexts(), before + 1);
    // The name is 20000 times two characters; the template adds 8 before it and 2 after it.
    EXPECT_EQ (text.length(), 40000 + 10);
    EXPECT_EQ (text, "Delete \"" + name + "\"?");
    // Three arguments, in any order in the template, and a "%" that is none.
    EXPECT_EQ (grivo::trf ("%3, %1 and %2 at 5%", "a", "%3", "c"), "c, a and %3 at 5%");
    // With only two arguments given, %3 has nothing to fill it and stays in the text as written.
    EXPECT_EQ (grivo::trf ("%3 stays without a third", "a", "b"), "%3 stays without a third");
}

TEST_F (LanguageTest, JapaneseAboutTextTakesTheSourcePageAndTheCheckState)
{
    useSystem ("ja-JP");
    // The second argument is itself looked up in the table, so the state is put into the text in
    // the same language.
    const auto text = grivo::trf ("ABOUT_TEXT", "https://example.org/src", grivo::tr ("ABOUT_OFF"));
    juce::StringArray paragraphs;
    // addTokens splits at single characters, so each blank line is first turned into one control
    // character. Splitting at '\n' itself would also cut at single line breaks inside a paragraph.
    paragraphs.addTokens (text.replace ("\n\n", "\x01"), "\x01", "");
    ASSERT_EQ (paragraphs.size(), 4) << text;
    EXPECT_EQ (paragraphs[0], u8 ("ギターアンプ・シミュレーター"));
    EXPECT_EQ (paragraphs[1], u8 ("ソースコード：https://example.org/src"));
    EXPECT_TRUE (paragraphs[2].endsWith (u8 ("現在はオフです。"))) << paragraphs[2];
    EXPECT_TRUE (paragraphs[3].startsWith ("JUCE")) << paragraphs[3];
    EXPECT_FALSE (text.endsWithChar ('\n'));
    EXPECT_FALSE (text.contains ("\n\n\n"));
}

TEST (JapaneseTable, KeysAreUniqueAsciiAndEveryTextIsReachable)
{
    // Adding or removing a row means changing this count, and a row inserted before 107 shifts the
    // check on that one. As an ASSERT it also keeps the fixed index below within the table.
    ASSERT_EQ (grivo::kJapanese.size(), 194u);
    EXPECT_STREQ (grivo::kJapanese.front().english, "Save");
    EXPECT_STREQ (grivo::kJapanese[107].english, "Delete \"%1\"?");
    EXPECT_STREQ (grivo::kJapanese.back().english, "ABOUT_OFF");

    std::set<std::string> keys;
    for (size_t row = 0; row < grivo::kJapanese.size(); ++row)
    {
        const auto& pair = grivo::kJapanese[row];
        // Has to stop the test, because building a std::string from a null pointer is undefined.
        ASSERT_NE (pair.english, nullptr);
        ASSERT_NE (pair.japanese, nullptr);
        const std::string key (pair.english), japanese (pair.japanese);
        // insert() reports false in second when the key is already in the set, which is how a
        // repeated row is found.
        EXPECT_TRUE (keys.insert (key).second) << "row " << row << " repeats " << key;
        EXPECT_FALSE (key.empty()) << "row " << row;
        // Newline and 0x20 to 0x7e pass. A byte of a UTF-8 sequence fails whether char is signed
        // or not: it is either negative or above 0x7e.
        for (const auto ch : key)
            EXPECT_TRUE (ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << "row " << row << " key byte " << (int) (unsigned char) ch;
        EXPECT_FALSE (japanese.empty()) << "row " << row;
        EXPECT_TRUE (grivo::isValidUtf8 (japanese.data(), japanese.size())) << "row " << row;
        // A translation that drops a placeholder loses the preset name, slot
        // number or version it should show.
        for (const auto* placeholder : { "%1", "%2", "%3" })
            if (key.find (placeholder) != std::string::npos)
            {
                // Only placeholders found in the key are looked for. ABOUT_TEXT has them in its
                // Japanese alone, so the test of the about text covers those.
                EXPECT_NE (japanese.find (placeholder), std::string::npos) << "row " << row << " lost " << placeholder;
            }
    }
}

// The framework's Linux code leaves the C locale switched to the
// environment's after reading the language; a host's number formatting must
// not change because the window asked.
TEST (SystemDisplayLanguage, LeavesTheProcessLocaleAsItWas)
{
    // A null locale only asks for the current one. The answer is copied because later setlocale()
    // calls may overwrite the buffer it points to.
    const std::string before = std::setlocale (LC_ALL, nullptr);
    ASSERT_NE (std::setlocale (LC_ALL, "C"), nullptr);
    const char* oldLang = std::getenv ("LANG");
    // Copied before setenv() can invalidate the pointer. Afterwards oldLang serves only to tell
    // whether LANG was set.
    const std::string savedLang = oldLang != nullptr ? oldLang : "";
    // A name other than "C", so that a locale left switched to the environment's can be told from
    // the one set above.
    setenv ("LANG", "C.UTF-8", 1);

    // The returned language is ignored; only the effect on the locale matters here.
    grivo::lang::systemDisplayLanguage();
    EXPECT_STREQ (std::setlocale (LC_ALL, nullptr), "C");

    // A LANG that was not set is removed again, since an empty value would not be the same state.
    if (oldLang != nullptr)
        setenv ("LANG", savedLang.c_str(), 1);
    else
        unsetenv ("LANG");
    std::setlocale (LC_ALL, before.c_str());
}
} // namespace
} // namespace localisation_test
