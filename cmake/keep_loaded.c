/* Sanitizer builds only: linked into every program so that no library is
 * ever unloaded. LeakSanitizer looks at exit; a library unloaded before
 * then (Mesa's driver, once SDL closes the window) leaves frames without a
 * module name, and its line in tests/lsan.supp cannot match them. */
#include <dlfcn.h>

int dlclose(void* handle) {
    (void)handle;
    return 0;
}
