/*
 * Constructs and destroys the banner by default; it paints nothing itself.
 */
#include "update/UpdateBanner.h"

UpdateBanner::UpdateBanner() = default;

UpdateBanner::~UpdateBanner() = default;
