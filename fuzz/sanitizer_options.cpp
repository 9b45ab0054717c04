// AddressSanitizer settings for every fuzz target, so that a run stays within the fuzzer's memory
// limit for as long as it goes. The sanitizer keeps each distinct allocation stack for good; the
// readers recurse once per nesting level, so with the usual 30 frames every new depth of every
// path is another stored stack, and a long run grows by megabytes a minute with a live heap of a
// few dozen. Eight frames still show where a fault is. The quarantine of freed memory, which finds
// uses after free, is kept to a quarter of its usual size.
extern "C" const char* __asan_default_options() { return "malloc_context_size=8:quarantine_size_mb=64"; }

// fontconfig keeps the element array of a live pattern as an offset from the pattern rather than
// a pointer, which LeakSanitizer cannot follow: a pattern fontconfig still holds while a leak check
// runs shows its elements as a direct leak (seen in the layout fuzzer's font lookups). Only that
// library is listed; a leak of ours still fails the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
