/* A stand-in for a system library that keeps memory it never frees. */
#include <stdlib.h>

void* volatile leaky_library_sink;

void leaky_library_keep(void) {
    leaky_library_sink = malloc(128);
    leaky_library_sink = NULL;
}
