#pragma once

#include "text/Localisation.h"

// Shows the window's texts in one language for the life of a test: stores the
// mode as the settings menu would, and stores the previous mode back after.
class ScopedLanguage
{
public:
    explicit ScopedLanguage (grivo::lang::Mode mode) : previous ((grivo::lang::Mode) grivo::lang::getMode())
    {
        grivo::lang::setMode (mode);
    }

    ~ScopedLanguage() { grivo::lang::setMode (previous); }

    ScopedLanguage (const ScopedLanguage&) = delete;
    ScopedLanguage& operator= (const ScopedLanguage&) = delete;

private:
    grivo::lang::Mode previous;
};
