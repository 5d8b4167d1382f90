// The standalone window's size against its editor's: dragged by the editor's
// resize corner (its own mouse handlers, as the window delivers a drag),
// resized from outside (a window manager's frame), with and without the bar,
// at the window's scales, and stopped where it would leave its screen.
#include "app/EditorWindow.h"
#include "app/WindowContent.h"

#include "support/EditorFixture.h"
#include "support/MessagePump.h"
#include "support/UiTestSupport.h"

namespace editor_window_test
{
namespace
{
juce::Component* resizeCorner (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return child;
    return nullptr;
}

// Drags the corner by `by` pixels in a few steps, as the mouse does.
void dragCorner (juce::Component& corner, juce::Point<int> by)
{
    const auto from = corner.getLocalBounds().getCentre().toFloat();
    corner.mouseDown (grivo::test::mouseEventAt (corner, from, from));
    for (int i = 1; i <= 4; ++i)
        corner.mouseDrag (grivo::test::mouseEventAt (corner, from + by.toFloat() * ((float) i / 4.0f), from, true));
    corner.mouseUp (grivo::test::mouseEventAt (corner, from + by.toFloat(), from, true));
}
} // namespace

struct EditorWindow : EditorTest
{
    void SetUp() override
    {
        EditorTest::SetUp();
        window = std::make_unique<standalone::EditorWindow> ("GRIVO", juce::Colours::black, false);
        window->screenArea = [this] { return screen; };
        window->setResizable (true, false);
    }
    void TearDown() override
    {
        window = nullptr;
        EditorTest::TearDown();
    }

    // A new content at `scale`, with the bar shown or not.
    standalone::WindowContent& show (float scale, bool bar)
    {
        // The processor has one editor at a time: the old one goes first.
        window->setWindowContent (nullptr);
        auto next = std::make_unique<standalone::WindowContent> (*processor, [] {});
        auto& content = *next;
        muted = bar;
        content.notice.follow (muted);
        window->setWindowContent (std::move (next));
        window->setTopLeftPosition (40, 30);
        content.setEditorSize ({ juce::roundToInt (GrivoEditor::designWidth * scale),
                                 juce::roundToInt (GrivoEditor::designHeight * scale) });
        return content;
    }

    // The window is its edges, its title bar and the bar at the editor's
    // scale, and the editor, in the editor's shape; the content fills it.
    void expectFitted (standalone::WindowContent& content, bool bar)
    {
        auto* shown = content.getEditor();
        ASSERT_NE (shown, nullptr);
        const auto s = (float) shown->getWidth() / (float) GrivoEditor::designWidth;
        EXPECT_NEAR ((float) shown->getHeight(), GrivoEditor::designHeight * s, 1.0f) << "the editor's shape";
        EXPECT_EQ (window->getTitleBarHeight(), juce::roundToInt (standalone::titleBarHeight * s));
        const auto barHeight = bar ? juce::roundToInt (standalone::noticeHeight * s) : 0;
        EXPECT_EQ (content.notice.isVisible(), bar);
        const auto border = window->getContentComponentBorder();
        EXPECT_EQ (window->getWidth(), border.getLeftAndRight() + shown->getWidth());
        EXPECT_EQ (window->getHeight(), border.getTopAndBottom() + barHeight + shown->getHeight());
        EXPECT_EQ (content.getBounds(), border.subtractedFrom (window->getLocalBounds()));
        EXPECT_EQ (shown->getBounds(), content.getLocalBounds().withTrimmedTop (barHeight)) << "no part cut off, no empty band";
    }

    std::unique_ptr<standalone::EditorWindow> window;
    juce::Rectangle<int> screen { 0, 0, 5000, 3000 };
    juce::Value muted;
};

TEST_F (EditorWindow, FollowsTheResizeCornerOutAndInAtEveryScale)
{
    const juce::Point<int> drags[] = { { 203, 104 }, { -150, -80 }, { 40, 0 }, { 0, -60 } };
    for (const float scale : { 0.6f, 1.0f, 2.0f })
        for (const bool bar : { false, true })
        {
            SCOPED_TRACE (juce::String (scale) + (bar ? " with the bar" : ""));
            auto& content = show (scale, bar);
            expectFitted (content, bar);
            for (const auto by : drags)
            {
                SCOPED_TRACE ("dragged by " + by.toString());
                const auto before = content.getEditor()->getWidth();
                auto* corner = resizeCorner (*content.getEditor());
                ASSERT_NE (corner, nullptr);
                dragCorner (*corner, by);
                if (by.x > 0 && scale < 2.0f)
                {
                    EXPECT_GT (content.getEditor()->getWidth(), before);
                }
                if (by.x < 0 && scale > 0.6f)
                {
                    EXPECT_LT (content.getEditor()->getWidth(), before);
                }
                expectFitted (content, bar);
                EXPECT_EQ (window->getPosition(), juce::Point<int> (40, 30)) << "the corner moves only the corner";
            }
        }
}

// A size given from outside: the editor takes the largest of its shape
// inside it, and the window follows the editor. The bar coming and going
// gives and takes its own height.
TEST_F (EditorWindow, FollowsASizeFromOutsideAndTheBar)
{
    const juce::Point<int> sizes[] = { { 900, 700 }, { 1400, 600 }, { 1300, 900 }, { 2300, 1200 }, { 500, 300 } };
    for (const bool bar : { false, true })
    {
        SCOPED_TRACE (bar ? "with the bar" : "");
        auto& content = show (1.0f, bar);
        for (const auto size : sizes)
        {
            SCOPED_TRACE ("given " + size.toString());
            window->setSize (size.x, size.y);
            expectFitted (content, bar);
            if (size.x >= 660 && size.y >= 420 && size.x <= 2200)
            {
                EXPECT_LE (window->getWidth(), size.x) << "inside what it was given";
                EXPECT_LE (window->getHeight(), size.y);
                EXPECT_TRUE (window->getWidth() >= size.x - 4 || window->getHeight() >= size.y - 4) << "and no smaller";
            }
        }
        content.setEditorSize ({ 1100, 540 });
        muted = ! bar;
        testsupport::deliverQueued();
        expectFitted (content, ! bar);
        muted = bar;
        testsupport::deliverQueued();
        expectFitted (content, bar);
    }
}

// A drag that would take the window past its screen's edge stops there, at
// every scale it starts from, and the window stays whole.
TEST_F (EditorWindow, ACornerDragStopsAtTheScreensEdge)
{
    screen = { 0, 0, 1920, 1080 };
    const struct { float scale; juce::Point<int> at, by; } cases[] = {
        { 1.0f, { 400, 240 }, { 2000, 2000 } },
        { 0.6f, { 1000, 100 }, { 3000, 50 } },
        { 1.0f, { 100, 600 }, { 50, 3000 } },
    };
    for (const auto& c : cases)
        for (const bool bar : { false, true })
        {
            SCOPED_TRACE (juce::String (c.scale) + " at " + c.at.toString() + (bar ? " with the bar" : ""));
            auto& content = show (c.scale, bar);
            window->setTopLeftPosition (c.at);
            auto* corner = resizeCorner (*content.getEditor());
            ASSERT_NE (corner, nullptr);
            dragCorner (*corner, c.by);
            expectFitted (content, bar);
            EXPECT_LE (window->getRight(), screen.getRight());
            EXPECT_LE (window->getBottom(), screen.getBottom());
            EXPECT_TRUE (window->getRight() >= screen.getRight() - 4 || window->getBottom() >= screen.getBottom() - 4)
                << "as far as the screen allows: " << window->getBounds().toString();
            EXPECT_EQ (window->getPosition(), c.at);
        }
}
} // namespace editor_window_test
