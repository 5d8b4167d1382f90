// libFuzzer's entry point for the one target named by GRIVO_FUZZ_ENTRY.
#include "tests/fuzz/FuzzTarget.h"

// The fuzzer's runtime calls it and declares it in no header.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    return grivofuzz::GRIVO_FUZZ_ENTRY (data, size);
}
