// Mesa opens and closes driver libraries while it looks for one. When AddressSanitizer
// intercepts __tls_get_addr it keeps the thread-local blocks of the closed libraries with stale
// bounds, and its leak check at exit then crashes on them. Leaks are still found without it.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
