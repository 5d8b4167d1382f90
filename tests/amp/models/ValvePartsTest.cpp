// A stage may leave out a section that passes its input as it is: designed
// flat and holding nothing. That holds only if the designer gives a shelf
// or a peak at 0 dB the exact identity at every rate and corner the
// amplifiers use, and if the test refuses a section a hair off flat or
// still ringing.
#include "amp/models/ValveParts.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (ValveParts, FlatEmptySectionsPassTheirInputAsItIs)
{
    const amp::Biquad::Type flatTypes[] { amp::Biquad::LowShelf, amp::Biquad::HighShelf, amp::Biquad::Peak };
    for (auto type : flatTypes)
        for (double rate : { 88200.0, 96000.0, 176400.0, 192000.0, 384000.0, 768000.0 })
            for (double freq : { 45.0, 80.0, 500.0, 1200.0, 3200.0, 7000.0 })
            {
                amp::Biquad s;
                amp::designSection (s, type, rate, freq, type == amp::Biquad::Peak ? 0.7 : 0.0, 0.0);
                ASSERT_TRUE (amp::passesItsInput (s)) << type << " at " << freq << " Hz, " << rate;
                for (float v : { 0.3f, -1.7f, 1.0e-30f, 7.5f, -0.001f, 0.0f })
                    ASSERT_EQ (amp::run (s, v), v) << type << " at " << freq << " Hz, " << rate;
                EXPECT_TRUE (amp::passesItsInput (s)) << "the flat section stays empty";

                amp::Biquad offFlat;
                amp::designSection (offFlat, type, rate, freq, type == amp::Biquad::Peak ? 0.7 : 0.0, 0.01);
                EXPECT_FALSE (amp::passesItsInput (offFlat)) << type << " at 0.01 dB";
                amp::Biquad ringing = s;
                ringing.s2 = 1.0e-9;
                EXPECT_FALSE (amp::passesItsInput (ringing)) << type << " still ringing";
            }
    amp::Biquad highPass;
    amp::designSection (highPass, amp::Biquad::HighPass, 192000.0, 12.0, -3.0);
    EXPECT_FALSE (amp::passesItsInput (highPass));
}
