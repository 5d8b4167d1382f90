/*
 * Builds the About text and its alert, and turns the alert's answer into an action. show() passes
 * message() to the alert function, and the number of the chosen button comes back later to
 * answer(). The checker is looked up afresh at each step through the window's owning pointer, so a
 * box left open holds no stale copy of it.
 */
#include "ui/editor/AboutBox.h"

#include "text/Localisation.h"

#ifndef GRIVO_SOURCE_URL
 #error "GRIVO_SOURCE_URL is a build setting (CMake cache variable of the same name)"
#endif

using grivo::tr;
using grivo::trf;

// Nothing is copied: the window, the version text, the checker's pointer and both functions must
// outlive this object.
AboutBox::AboutBox (juce::Component& windowShownOver, const char* versionShown,
                    const std::unique_ptr<grivo::UpdateCheck>& check, const grivo::ShowAlert& alert,
                    const grivo::OpenUrl& opener)
    : window (windowShownOver), version (versionShown), updateCheck (check), showAlert (alert), openUrl (opener)
{
}

// A missing checker counts as off, for the text and the button's caption alike.
bool AboutBox::checking() const
{
    return updateCheck != nullptr && updateCheck->isEnabled();
}

juce::String AboutBox::message() const
{
    const juce::String address (GRIVO_SOURCE_URL);
    const bool on = checking();
    if (grivo::lang::isJapanese())
        return trf ("ABOUT_TEXT", address, tr (on ? "ABOUT_ON" : "ABOUT_OFF"));
    // Starting from a juce::String makes each + join text; two bare literals cannot be added.
    return juce::String ("Guitar amp simulator") + "\n\n"
         + "Source code: " + address + "\n\n"
         + "Update check: once a day GRIVO asks GitHub for the latest release number (nothing about you is sent). "
           "It is " + (on ? "on" : "off") + "." + "\n\n"
         + "Built with JUCE. VST is a registered trademark and ASIO a trademark of Steinberg Media Technologies GmbH. "
           "Amp makers' names are trademarks of their owners and are used only to describe the sound being modelled; "
           "GRIVO is not affiliated with or endorsed by them.";
}

void AboutBox::show()
{
    const bool on = checking();
    // The order of the buttons matters: answer() takes 1 for the first and 2 for the second.
    showAlert (juce::MessageBoxOptions()
                   .withIconType (juce::MessageBoxIconType::NoIcon)
                   .withTitle (juce::String ("GRIVO ") + version)
                   .withMessage (message())
                   .withButton (tr ("Source code"))
                   .withButton (tr (on ? "Turn off update check" : "Turn on update check"))
                   .withButton (tr ("OK"))
                   .withAssociatedComponent (&window),
               [self = juce::WeakReference<AboutBox> (this)] (int result)
               {
                   if (self != nullptr)
                       self->answer (result);
               });
}

void AboutBox::answer (int result)
{
    // The address is a build setting checked to be a plain https address;
    // nothing read from a file or a reply is ever opened.
    if (result == 1)
        openUrl (juce::URL (GRIVO_SOURCE_URL));
    else if (result == 2 && updateCheck != nullptr)
        updateCheck->setEnabled (! updateCheck->isEnabled());
}
