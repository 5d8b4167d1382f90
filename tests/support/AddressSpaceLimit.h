#pragma once

// Whether tests may limit the process's address space to see allocation
// failure handled: not under the address or thread sanitizer, which reserve
// far more address space than they use, and not on Windows, which has no
// such limit. Include after a framework header (JUCE_WINDOWS).
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define GRIVO_ADDRESS_LIMIT_TESTS 0
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define GRIVO_ADDRESS_LIMIT_TESTS 0
 #endif
#endif
#ifndef GRIVO_ADDRESS_LIMIT_TESTS
 #define GRIVO_ADDRESS_LIMIT_TESTS (! JUCE_WINDOWS)
#endif

#if GRIVO_ADDRESS_LIMIT_TESTS
 #include <sys/resource.h>

 #include <fstream>
 #include <string>

namespace grivo::test
{
// The process's address space now, in bytes (0 when it cannot be read): a
// limit a little above it leaves the test that much room.
inline long long addressSpaceBytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmSize:", 0) == 0)
            return std::stoll (line.substr (7)) * 1024;
    return 0;
}
} // namespace grivo::test
#endif
