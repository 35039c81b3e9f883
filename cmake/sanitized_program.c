/* Linked into every program of the sanitizer build (cmake/sanitize.cmake). */
#include <dlfcn.h>

/* No library is ever unloaded. LeakSanitizer looks at exit; a library
 * unloaded before then (Mesa's driver, once SDL closes the window) leaves
 * frames without a module name, and its line in tests/lsan.supp cannot
 * match them. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}

/* Defaults that ASAN_OPTIONS may still override. The runtime's own record
 * of dynamic TLS blocks (kept from intercepted __tls_get_addr calls) goes
 * wrong with Mesa's driver loaded, and the leak check's tracer then reads a
 * bogus range and dies ("Tracer caught signal 11") after every test has
 * passed. glibc keeps those blocks on the heap, reachable from each
 * thread's static TLS, so the leak check sees into them without it. */
const char* __asan_default_options(void) { return "intercept_tls_get_addr=0"; }
