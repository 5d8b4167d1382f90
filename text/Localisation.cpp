#include "text/Localisation.h"

#include "files/FileWriting.h"
#include "files/UserFiles.h"

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace grivo
{
namespace lang
{
namespace
{
// -1 undecided, 0 English, 1 Japanese.
std::atomic<int> cached { -1 };
std::atomic<DisplayLanguageSource> displayLanguageSource { nullptr };
// The windows open now, and whether the language changed while one was.
std::atomic<int> openWindows { 0 };
std::atomic<bool> changedWhileOpen { false };

// Decides again at the next isJapanese(), or, while a window is open, once
// the last one has closed: an open window keeps the language (and face) it
// opened with, whole.
void decideAgain()
{
    if (openWindows.load() > 0)
        changedWhileOpen.store (true);
    else
        cached.exchange (-1);
}

juce::File settingsFile() { return dataFolder().getChildFile ("Settings.xml"); }

bool startsWithJa (const juce::String& text) { return text.startsWithIgnoreCase ("ja"); }

bool decideJapanese()
{
    const auto mode = getMode();
    if (mode == japanese)
        return true;
    if (mode == english)
        return false;

    const auto env = juce::SystemStats::getEnvironmentVariable ("GRIVO_LANG", {});
    if (env.isNotEmpty())
        return startsWithJa (env);

    const auto source = displayLanguageSource.load();
    return startsWithJa (source != nullptr ? source() : systemDisplayLanguage());
}
} // namespace

int getMode()
{
    const auto xml = readSettingsXmlFile (settingsFile());
    if (xml == nullptr || ! xml->hasAttribute ("language"))
        return automatic;
    // Read as the C library reads a long: blanks and a sign, then digits up
    // to the first non-digit; no digits reads as 0.
    const auto value = std::strtol (xml->getStringAttribute ("language").toRawUTF8(), nullptr, 10);
    return value < automatic ? automatic : value > japanese ? japanese : (int) value;
}

bool isJapanese()
{
    const auto decided = cached.load();
    if (decided >= 0)
        return decided == 1;
    const auto japaneseNow = decideJapanese();
    cached.exchange (japaneseNow ? 1 : 0);
    return japaneseNow;
}

void setMode (Mode mode)
{
    const auto file = settingsFile();
    auto xml = readSettingsXmlFile (file);
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("GrivoSettings");
    xml->setAttribute ("language", (int) mode);
    file.getParentDirectory().createDirectory();
    logFailedWrite (writeXmlFileReplacing (file, *xml));
    decideAgain();
}

bool isJapaneseNext()
{
    return decideJapanese();
}

WindowLanguage::WindowLanguage()
{
    ++openWindows;
    isJapanese();
}

WindowLanguage::~WindowLanguage()
{
    if (--openWindows == 0 && changedWhileOpen.exchange (false))
        cached.exchange (-1);
}

void setDisplayLanguageSource (DisplayLanguageSource source)
{
    displayLanguageSource.store (source);
    decideAgain();
}

juce::String systemDisplayLanguage()
{
    // The framework's Linux code switches the C locale to the environment's
    // to read the language and does not switch it back (it restores from a
    // pointer the switch has overwritten). A host's number formatting must
    // not change because a window asked for its language: put it back here.
    const std::string previousLocale = std::setlocale (LC_ALL, nullptr) != nullptr ? std::setlocale (LC_ALL, nullptr) : "C";
    auto language = juce::SystemStats::getDisplayLanguage();
    if (language.isEmpty())
        language = juce::SystemStats::getUserLanguage();
    std::setlocale (LC_ALL, previousLocale.c_str());
    return language;
}
} // namespace lang

namespace
{
// Built on the first Japanese lookup and only read afterwards. The keys point
// into kJapanese, which lives as long as the process.
const std::unordered_map<std::string_view, juce::String>& japaneseTexts()
{
    static const auto map = []
    {
        std::unordered_map<std::string_view, juce::String> texts;
        texts.reserve (kJapanese.size());
        for (const auto& pair : kJapanese)
            texts.emplace (pair.english, juce::String (juce::CharPointer_UTF8 (pair.japanese)));
        return texts;
    }();
    return map;
}
} // namespace

juce::String tr (const char* key)
{
    return tr (key, lang::isJapanese());
}

juce::String tr (const char* key, bool japanese)
{
    jassert (key != nullptr);
    if (japanese)
    {
        const auto& texts = japaneseTexts();
        if (const auto found = texts.find (key); found != texts.end())
            return found->second;
    }
    return juce::String::fromUTF8 (key);
}

namespace
{
std::atomic<std::uint64_t> filled { 0 };

// Copies the template's runs between placeholders and each argument once;
// a "%" not followed by the number of an argument stays as it is.
juce::String fillPlaceholders (const juce::String& pattern, std::initializer_list<const juce::String*> arguments)
{
    filled.fetch_add (1, std::memory_order_relaxed);
    const auto count = (int) arguments.size();
    size_t bytes = pattern.getNumBytesAsUTF8();
    for (const auto* argument : arguments)
        bytes += argument->getNumBytesAsUTF8();
    juce::String text;
    text.preallocateBytes (bytes);

    auto run = pattern.getCharPointer();
    for (auto at = run; ! at.isEmpty();)
    {
        const auto here = at;
        if (at.getAndAdvance() == '%')
        {
            const int number = (int) *at - (int) '1';
            if (number >= 0 && number < count)
            {
                text.appendCharPointer (run, here);
                text += *arguments.begin()[number];
                run = ++at;
            }
        }
    }
    text.appendCharPointer (run);
    return text;
}
} // namespace

juce::String trf (const char* key, const juce::String& a, const juce::String& b)
{
    return fillPlaceholders (tr (key), { &a, &b });
}

juce::String trf (const char* key, const juce::String& a, const juce::String& b, const juce::String& c)
{
    return fillPlaceholders (tr (key), { &a, &b, &c });
}

std::uint64_t filledTexts() noexcept
{
    return filled.load (std::memory_order_relaxed);
}
} // namespace grivo
