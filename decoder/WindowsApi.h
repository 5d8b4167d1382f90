#pragma once

// The Windows API as both sides of the decoder include it: without the min
// and max macros, which would stand in for std::min and std::max, and at
// least at the level that gives a new process the list of handles it may
// inherit (Windows 7). Included after the standard headers, it keeps the
// level a tool chain's own headers have set already.
#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef _WIN32_WINNT
  #define _WIN32_WINNT 0x0601
 #endif
 #include <windows.h>
#endif
