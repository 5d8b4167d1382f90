#pragma once

// Finding and answering the modal windows (alerts, dialogs) and menus a test
// opened, under a real (virtual) display.

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessagePump.h"

namespace testsupport
{
// The topmost modal component, when it is an alert window.
inline juce::AlertWindow* topAlert()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < manager->getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (i)))
            return alert;
    return nullptr;
}

// Waits up to `milliseconds` for an alert window to show.
inline juce::AlertWindow* waitForAlert (int milliseconds = 2000)
{
    for (int waited = 0; waited < milliseconds; waited += 20)
    {
        if (auto* alert = topAlert())
            return alert;
        pump (20);
    }
    return topAlert();
}

// Waits up to `milliseconds` for a menu window (the topmost modal component
// that is not an alert) to show.
inline juce::Component* waitForMenu (int milliseconds = 2000)
{
    for (int waited = 0; waited < milliseconds; waited += 20)
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            if (dynamic_cast<juce::AlertWindow*> (modal) == nullptr)
                return modal;
        pump (20);
    }
    return nullptr;
}

// The texts of an alert's buttons, in order.
inline juce::StringArray buttonTexts (juce::AlertWindow& alert)
{
    juce::StringArray texts;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());
    return texts;
}

// Dismisses the window with a result and lets its callback run.
inline void answer (juce::Component& modal, int result)
{
    modal.exitModalState (result);
    pump (50);
}

// Closes every modal window and menu still open (without a result that acts).
inline void closeAllModal()
{
    juce::PopupMenu::dismissAllActiveMenus();
    auto* manager = juce::ModalComponentManager::getInstance();
    for (int tries = 0; tries < 20 && manager->getNumModalComponents() > 0; ++tries)
    {
        if (auto* modal = manager->getModalComponent (0))
            modal->exitModalState (0);
        pump (20);
    }
}
} // namespace testsupport
