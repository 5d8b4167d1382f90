#include "processor/UserFiles.h"

#include <gtest/gtest.h>

#include <string>

// What may reach the framework's XML reader: well-formed UTF-8, and no
// processing instruction after the leading declaration (the reader loops
// forever on one followed by text inside an element).
TEST (ReadableXml, OnlyTextTheFrameworksReaderFinishesOnPasses)
{
    const std::pair<const char*, std::string> accepted[] = {
        { "what the framework writes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Grivo layout=\"8\">\r\n  <PARAM id=\"gate\" value=\"-40\"/>\r\n</Grivo>\r\n" },
        { "no declaration", "<Grivo/>" },
        { "byte-order mark and blanks first", "\xEF\xBB\xBF \n<?xml version=\"1.0\"?><Grivo/>" },
        { "a comment before text", "<Grivo><!-- note -->text</Grivo>" },
        { "an instruction after the end of the text", std::string ("<Grivo/>\0<?x?>y", 15) },
        { "not xml at all", "garbage" },
    };
    for (const auto& [name, text] : accepted)
        EXPECT_TRUE (grivo::isReadableXml (text.data(), text.size())) << name;

    const std::pair<const char*, std::string> refused[] = {
        { "an instruction before text", "<Grivo><?x?>text</Grivo>" },
        { "an empty instruction before text", "<r h=\"\"><??>\x0e" },
        { "an instruction after the declaration", "<?xml version=\"1.0\"?><?x?><Grivo/>" },
        { "a declaration not closed", "<?xml version=\"1.0\" <Grivo/>" },
        { "a sequence cut short", "<Grivo name=\"\xC3\"/>" },
    };
    for (const auto& [name, text] : refused)
        EXPECT_FALSE (grivo::isReadableXml (text.data(), text.size())) << name;
}
