// Mesa loads and unloads driver libraries while it probes for one. With AddressSanitizer
// tracking __tls_get_addr, the thread-local blocks of those unloaded libraries are left behind
// with bogus bounds, and the leak check at exit crashes on them. Without the interception
// the leak check still runs and still finds our leaks.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
