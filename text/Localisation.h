#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// English/Japanese text layer. The English text, exactly as the calling code
// writes it, is the key: English shows the key, Japanese looks it up in
// kJapanese and shows a key the table lacks in English.
namespace grivo
{
namespace lang
{
// 0 automatic (follow the system), 1 English, 2 Japanese; stored as the
// attribute "language" of Settings.xml's root element.
enum Mode : int { automatic = 0, english = 1, japanese = 2 };

// The stored mode, 0..2; 0 when Settings.xml is missing, unreadable or has no
// "language" attribute.
int getMode();

// The process's language, decided on the first call (stored mode, then
// GRIVO_LANG, then the system's display language) and kept until setMode.
bool isJapanese();

// Stores the mode in Settings.xml, keeping the root and its other attributes,
// and makes the next isJapanese() decide again; while a window is open
// (WindowLanguage), only once the last one has closed.
void setMode (Mode mode);

// The language the next window opens in: what the stored mode (or the
// system) gives now, whatever the open windows show.
bool isJapaneseNext();

// Held by each open window: while one is, isJapanese() keeps the language
// the window opened with, so that its pages, strip, menus and tooltips stay
// in one language and face; a change of language takes effect when the
// window opens again.
class WindowLanguage
{
public:
    WindowLanguage();
    ~WindowLanguage();
    WindowLanguage (const WindowLanguage&) = delete;
    WindowLanguage& operator= (const WindowLanguage&) = delete;
};

// The system's display language as the framework reports it ("ja-JP",
// "en-US", or on Linux "Japanese-Japan"), falling back to the user's language
// code. Production reads the system; tests replace it. Replacing it (nullptr
// restores the system's) makes the next isJapanese() decide again.
using DisplayLanguageSource = juce::String (*)();
void setDisplayLanguageSource (DisplayLanguageSource source);
juce::String systemDisplayLanguage();
} // namespace lang

struct TextPair
{
    const char* english; // the key: plain ASCII
    const char* japanese; // UTF-8
};

// The Japanese texts, one row per key. ABOUT_TEXT, ABOUT_ON and ABOUT_OFF are
// names, not English texts: only the Japanese About dialog asks for them.
extern const std::array<TextPair, 194> kJapanese;

// The text for the user's language. The key must not be null.
juce::String tr (const char* key);
// The text in the language given (the note that announces a new language).
juce::String tr (const char* key, bool japanese);

// tr(key) with its placeholders filled: "%1" by a, "%2" by b, "%3" by c, in
// one pass over the template. What an argument brings in is never read
// again, so a name made of "%2"s costs its length once, whatever it holds.
juce::String trf (const char* key, const juce::String& a, const juce::String& b);
juce::String trf (const char* key, const juce::String& a, const juce::String& b, const juce::String& c);

// How many texts trf has filled in this process: the window's tests check
// with it that a tick with nothing new to say formats nothing.
std::uint64_t filledTexts() noexcept;
} // namespace grivo
