#pragma once

// Marks a function that runs on the audio thread. Under clang's real-time
// sanitizer (the `make rtsan` build) any lock, allocation or blocking system
// call reached from a marked function stops the test run; other compilers
// see nothing.
#if defined(__clang__) && defined(__has_cpp_attribute)
 #if __has_cpp_attribute(clang::nonblocking)
  #define GRIVO_NONBLOCKING [[clang::nonblocking]]
 #endif
#endif
#ifndef GRIVO_NONBLOCKING
 #define GRIVO_NONBLOCKING
#endif
