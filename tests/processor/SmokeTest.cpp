/*
 * Checks that a freshly built processor reports the exact name GRIVO.
 */
#include "processor/GrivoProcessor.h"

#include <gtest/gtest.h>

TEST (GrivoProcessor, ReportsItsName)
{
    GrivoProcessor processor;
    EXPECT_EQ (processor.getName(), "GRIVO");
}
