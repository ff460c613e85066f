// Mesa loads and unloads driver libraries while it looks for a device; AddressSanitizer's
// tracking of __tls_get_addr then keeps bogus bounds for their thread-local blocks and its
// exit-time leak check crashes on them. Leaks are still found with the tracking off.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
