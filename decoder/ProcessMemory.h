#pragma once

#include <cstdint>
#include <string>

namespace grivo::decoder
{
// What a process's /proc/<pid>/statm (or /proc/self/statm) says, in bytes:
// its address space (field 0) or resident memory (field 1); 0 where it
// cannot be read (and on a system without /proc).
std::uint64_t processMemory (const std::string& statmPath, int field);
} // namespace grivo::decoder
