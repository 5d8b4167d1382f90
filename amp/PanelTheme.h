#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace amp
{

// A titled run of neighbouring panel columns (one column per knob or choice,
// one shared column for a run of stacked switches).
struct PanelGroup
{
    int32_t first = 0;
    int32_t last = 0;   // inclusive
    std::string title;
    uint32_t colour = 0;   // ARGB, 0 = none
};

// The look of an amplifier's front panel: pure data read by the editor's amp
// panel and its knob painter. Colours are 32-bit ARGB.
struct PanelTheme
{
    uint32_t panelTop    = 0xffc9cbcf;
    uint32_t panelBottom = 0xffa4a7ab;
    uint32_t stripTop    = 0xfff1f2f3;
    uint32_t stripBottom = 0xffe3e4e6;
    uint32_t ink         = 0xff151515;
    uint32_t titleInk    = 0xff1a1a1c;
    uint32_t cap         = 0xffd9dadd;
    uint32_t outline     = 0x80ffffff;
    int32_t kstyle = 0;
    bool diamondPlate = false;
    uint32_t labelPlate = 0;
    uint32_t labelText = 0xffffffff;
    bool chromeFrame = false;
    bool sideHandles = false;
    int32_t numbers = 0;
    bool valuePopup = false;
    bool darkTitlePlate = false;
    bool badgePlate = false;
    const char* badge = "";   // static storage
    bool switchesSideBySide = false;
    std::vector<PanelGroup> groups;
    int32_t groupBoxes = 0;
};

// The eight colours of a panel, in the order a theme lists them: the panel
// from top to bottom, the strip from top to bottom, the ink, the title's
// ink, the knob caps and the outlines.
struct PanelColours
{
    uint32_t panelTop, panelBottom, stripTop, stripBottom, ink, titleInk, cap, outline;
};

// A theme in these colours, everything else as a theme starts.
inline PanelTheme paintedTheme (const PanelColours& c)
{
    PanelTheme t;
    t.panelTop = c.panelTop;
    t.panelBottom = c.panelBottom;
    t.stripTop = c.stripTop;
    t.stripBottom = c.stripBottom;
    t.ink = c.ink;
    t.titleInk = c.titleInk;
    t.cap = c.cap;
    t.outline = c.outline;
    return t;
}

} // namespace amp
