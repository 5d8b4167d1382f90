// AddressSanitizer's defaults for the decoding target (the environment's
// ASAN_OPTIONS still win): a quarantine of freed memory of 16 MB instead of
// 256. Each input opens the library afresh, a few hundred kilobytes of
// allocations; with the large quarantine every one of them came from fresh
// pages, and zeroing and faulting them in took about a third of the run.
// 16 MB still holds the blocks of dozens of inputs for the use-after-free
// checks.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
