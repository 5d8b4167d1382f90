// The release banner: its layout in design units, what each button does,
// and what it paints at computed points.
#include "ui/editor/UpdateBanner.h"

#include "text/UiFont.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

namespace
{
TEST (UpdateBanner, ButtonsSitRightAlignedAtEverySize)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> skip, later, download;
    };
    const Case cases[] = {
        // The editor's size for it.
        { 640, 38, { 504, 5, 130, 28 }, { 432, 5, 66, 28 }, { 330, 5, 96, 28 } },
        // Too narrow for all three: the leftmost give way first, nothing
        // gets a negative size.
        { 200, 20, { 64, 5, 130, 10 }, { 6, 5, 52, 10 }, { 6, 5, 0, 10 } },
        { 100, 38, { 6, 5, 88, 28 }, { 6, 5, 0, 28 }, { 6, 5, 0, 28 } },
        { 8, 8, { 6, 5, 0, 0 }, { 6, 5, 0, 0 }, { 6, 5, 0, 0 } },
        { 0, 0, { 6, 5, 0, 0 }, { 6, 5, 0, 0 }, { 6, 5, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        UpdateBanner banner;
        banner.setSize (1, 1); // (a new component is 0 x 0 already)
        banner.setSize (c.w, c.h);
        EXPECT_EQ (banner.skipButton.getBounds(), c.skip);
        EXPECT_EQ (banner.laterButton.getBounds(), c.later);
        EXPECT_EQ (banner.downloadButton.getBounds(), c.download);
    }
}

TEST (UpdateBanner, EachButtonHidesTheBannerAndDownloadOpensOnlyTheReleasePage)
{
    struct Seen
    {
        juce::StringArray opened;
        int skips = 0;
    };
    auto makeBanner = [] (Seen& seen) {
        auto banner = std::make_unique<UpdateBanner>();
        banner->version = "v2.0.0";
        banner->onSkip = [&seen] { ++seen.skips; };
        banner->openUrl = [&seen] (const juce::URL& url) { seen.opened.add (url.toString (true)); };
        banner->setVisible (true);
        return banner;
    };

    {
        Seen seen;
        auto banner = makeBanner (seen);
        EXPECT_EQ (banner->downloadButton.getButtonText(), "Download");
        EXPECT_EQ (banner->downloadButton.findColour (juce::TextButton::buttonColourId), col::lamp.darker (0.2f));
        banner->downloadButton.onClick();
        EXPECT_FALSE (banner->isVisible());
        EXPECT_EQ (seen.opened, juce::StringArray (grivo::releasePage()));
        EXPECT_EQ (seen.skips, 0);
        EXPECT_TRUE (grivo::releasePage().startsWith ("https://"));
    }
    {
        Seen seen;
        auto banner = makeBanner (seen);
        EXPECT_EQ (banner->laterButton.getButtonText(), "Later");
        banner->laterButton.onClick();
        EXPECT_FALSE (banner->isVisible());
        EXPECT_TRUE (seen.opened.isEmpty());
        EXPECT_EQ (seen.skips, 0);
    }
    {
        Seen seen;
        auto banner = makeBanner (seen);
        EXPECT_EQ (banner->skipButton.getButtonText(), "Skip this version");
        banner->skipButton.onClick();
        EXPECT_FALSE (banner->isVisible());
        EXPECT_TRUE (seen.opened.isEmpty());
        EXPECT_EQ (seen.skips, 1);

        // Without a skip handler it only hides.
        banner->onSkip = nullptr;
        banner->setVisible (true);
        banner->skipButton.onClick();
        EXPECT_FALSE (banner->isVisible());
    }
}

// Light grey to white: the text's ink, not the red outline or the dark body.
bool isInk (juce::Colour c)
{
    return c.getAlpha() > 0x80 && juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) > 0x80;
}

TEST (UpdateBanner, PaintsBodyOutlineAndTextInsideItsBox)
{
    UpdateBanner banner;
    banner.setSize (640, 38);
    // Buttons out of the way: only the banner's own painting is probed.
    for (auto* b : { &banner.downloadButton, &banner.laterButton, &banner.skipButton })
        b->setVisible (false);

    auto snapshotOf = [&banner] (const juce::String& version) {
        banner.version = version;
        return banner.createComponentSnapshot (banner.getLocalBounds(), false, 1.0f);
    };
    auto inkColumns = [] (const juce::Image& image, int x0, int x1) {
        int found = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 8; y < 30; ++y)
                if (isInk (image.getPixelAt (x, y)))
                {
                    ++found;
                    break;
                }
        return found;
    };

    auto image = snapshotOf ("v2.0.0");
    // Body, left of the text and below it.
    EXPECT_EQ (image.getPixelAt (8, 19), col::panel.brighter (0.08f));
    EXPECT_EQ (image.getPixelAt (320, 34), col::panel.brighter (0.08f));
    // Outline along the top: the lamp colour.
    const auto edge = image.getPixelAt (320, 0);
    EXPECT_GT (edge.getRed(), 3 * edge.getGreen());
    EXPECT_GT (edge.getAlpha(), 0x80);
    // Text starts at 14.
    EXPECT_EQ (inkColumns (image, 0, 14), 0);
    EXPECT_GT (inkColumns (image, 14, 60), 5);

    // A long tag is cut with an ellipsis inside the box (14 to w - 334).
    image = snapshotOf ("v2.0.0-" + juce::String::repeatedString ("W", 100));
    EXPECT_GT (inkColumns (image, 250, 306), 5);
    EXPECT_EQ (inkColumns (image, 307, 640), 0);

    // Nothing to paint in at the smallest sizes, and nothing fails.
    for (int w = 0; w <= 8; ++w)
    {
        banner.setSize (w, w);
        if (w > 0)
            banner.createComponentSnapshot (banner.getLocalBounds(), false, 1.0f);
    }
}
} // namespace
