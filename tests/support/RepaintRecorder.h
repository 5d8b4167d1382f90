#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <functional>
#include <vector>

// What a window puts on the screen after a change: it repaints only the
// areas its components asked to have repainted, and keeps the rest of its
// last picture. A component that changes what it shows without asking for
// the area to be repainted looks right in a fresh snapshot and stale on the
// screen; this shows it without a display.
namespace grivo::test
{
// Holds a component at its origin, as a window's content, and notes every
// area it or its children ask to have repainted (through a stand-in for the
// picture a buffered component keeps, which the framework tells of each
// such area).
class RepaintRecorder : public juce::Component
{
public:
    explicit RepaintRecorder (juce::Component& shown) : content (shown)
    {
        setVisible (true);
        setBounds (shown.getBounds().withZeroOrigin());
        content.setTopLeftPosition (0, 0);
        addAndMakeVisible (content);
        setCachedComponentImage (new Notes (*this));
    }

    ~RepaintRecorder() override
    {
        setCachedComponentImage (nullptr);
        removeChildComponent (&content);
    }

    // Forgets the areas asked so far: call once the screen shows `before`.
    void forget()
    {
        asked.clear();
        layout = layoutNow();
    }

    // The areas asked since forget. A window on the screen also repaints
    // where a component came, went, moved or changed its size or
    // visibility (the framework asks for that only of components on show,
    // which these are not): those areas are added, old and new.
    juce::RectangleList<int> areasAsked() const
    {
        auto areas = asked;
        const auto now = layoutNow();
        const auto find = [] (const std::vector<Placed>& in, const juce::Component* c) -> const Placed*
        {
            for (const auto& p : in)
                if (p.component.getComponent() == c)
                    return &p;
            return nullptr;
        };
        for (const auto& was : layout)
            if (was.component == nullptr)
                areas.add (was.area);
            else if (const auto* is = find (now, was.component.getComponent()); is == nullptr || is->area != was.area)
                areas.add (was.area);
        for (const auto& is : now)
            if (const auto* was = find (layout, is.component.getComponent()); was == nullptr || was->area != is.area)
                areas.add (is.area);
        return areas;
    }

    // What the screen shows at `scale` after the repaint: `now` (a fresh
    // snapshot of the content) inside the areas asked since forget, the
    // picture the screen showed before everywhere else.
    juce::Image screen (const juce::Image& before, const juce::Image& now, float scale) const
    {
        jassert (before.getBounds() == now.getBounds() && before.getFormat() == now.getFormat());
        auto shown = before.createCopy();
        const juce::Image::BitmapData from (now, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (shown, juce::Image::BitmapData::readWrite);
        for (const auto& area : areasAsked())
        {
            // The pixels as they are, not through colours (which would
            // round a half-covered edge).
            const auto pixels = (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (shown.getBounds());
            for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
                std::memcpy (to.getPixelPointer (pixels.getX(), y), from.getPixelPointer (pixels.getX(), y),
                             (size_t) (pixels.getWidth() * from.pixelStride));
        }
        return shown;
    }

private:
    // A component on show and the area it covers in this one's coordinates.
    struct Placed
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::Rectangle<int> area;
    };

    std::vector<Placed> layoutNow() const
    {
        std::vector<Placed> placed;
        std::function<void (juce::Component&)> add = [&] (juce::Component& c)
        {
            if (! c.isVisible())
                return;
            placed.push_back ({ &c, getLocalArea (&c, c.getLocalBounds()) });
            for (auto* child : c.getChildren())
                add (*child);
        };
        add (content);
        return placed;
    }

    struct Notes : juce::CachedComponentImage
    {
        explicit Notes (RepaintRecorder& o) : owner (o) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            owner.asked.add (owner.getLocalBounds());
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            owner.asked.add (area);
            return false;
        }
        void releaseResources() override {}
        RepaintRecorder& owner;
    };

    juce::Component& content;
    juce::RectangleList<int> asked;
    std::vector<Placed> layout;
};
} // namespace grivo::test
