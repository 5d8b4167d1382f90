#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/faces/CachedPicture.h"

#include "ui/pages/SlotView.h"

#include <memory>
#include <vector>

class GrivoProcessor;

// The pedalboard page: a horizontally scrolling row of the board's 16 slots,
// 4 to 16 of them shown in groups of four, arrows for the signal flow from
// the guitar on the left to the amp on the right, buttons that add or remove
// a group, and the swap of two slots when a pedal is dragged onto another.
// How many slots show travels with the host state and presets (the tree
// property stompSlots); an occupied slot is never hidden.
class StompView : public juce::Component,
                  public juce::DragAndDropContainer,
                  public juce::Timer
{
public:
    explicit StompView (GrivoProcessor& processor);
    ~StompView() override;

    // The scrolled content: the slot views as children, arrows between the
    // visible ones.
    class Strip : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;

        std::vector<SlotView*> slotViews;
        int visible = 4;
    };

    // 4, 8, 12 or 16: the slots that must show so that every occupied slot does.
    int neededSlots() const;
    void layoutStrip();

    void resized() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The button handlers and the swap the slots call on a drop.
    void addSlots();
    void removeSlots();
    void swapSlots (int a, int b);

    Strip strip;
    juce::Viewport viewport;
    juce::TextButton addSlotsButton;
    juce::TextButton removeSlotsButton;
    GrivoProcessor& processor;
    int visibleSlots = 4;
    std::vector<std::unique_ptr<SlotView>> slots;

private:
    void setStompSlots (int count);
    void paintBoard (juce::Graphics&) const;

    CachedPicture boardPicture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StompView)
};
