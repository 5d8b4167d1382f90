#pragma once

#include <juce_core/juce_core.h>

namespace grivo
{
// Embedded files and their inflated form are bounded, so that a hostile or
// damaged state can neither allocate without limit nor inflate a zip bomb.
constexpr juce::int64 maxEmbeddedBytes = 33554432;

// A file's bytes as a state embeds them: zlib-deflated, then in the
// framework's base-64 form, whose leading byte count the reader checks.
juce::String packCopy (const juce::MemoryBlock& bytes);

enum class Unpacked { absent, bytes, noMemory };

// The bytes of a packed copy, or absent when the text is no packed copy
// within the bounds, or no memory to unpack it: that says nothing of the copy.
Unpacked unpackCopy (const juce::String& text, juce::MemoryBlock& out);

// How many packed copies this process has begun to unpack: what keeping a
// copy that waits costs, for tests and benchmarks to count.
juce::uint64 copiesUnpacked();
} // namespace grivo
