// Memory that libraries keep for good, which the leak checker of a sanitizer
// build is told is not ours. Built into every program that links the core, so
// each one carries the same list (one definition per program).
#if defined(__SANITIZE_ADDRESS__)
#define CALLHOUND_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CALLHOUND_LEAK_CHECKS 1
#endif
#endif

#ifdef CALLHOUND_LEAK_CHECKS
// Hamlib keeps some memory of a network rig whose open timed out, whatever
// rig_cleanup is given. liquid-dsp 1.5 designs each half-band filter of its
// resampler with a one-dimensional search that it never frees, so
// msresamp_*_destroy cannot give it back; the library is built without frame
// pointers, so the search's own allocation is the frame the checker sees.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libhamlib.so\n"
           "leak:qs1dsearch_create\n";
}
#endif
