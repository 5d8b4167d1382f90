/*
 * Builds the look on LookAndFeel_V4's defaults, setting no colours of its own.
 */
#include "ui/AmpLookAndFeel.h"

AmpLookAndFeel::AmpLookAndFeel() = default;
