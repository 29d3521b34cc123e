/* Preloaded before libasan: PHP opens extensions with RTLD_DEEPBIND, which
 * AddressSanitizer's runtime refuses (a deep-bound library would call libc's
 * malloc instead of the sanitizer's). This dlopen drops that one flag and
 * hands the call on to the next dlopen, the sanitizer's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>

void *dlopen(const char *file, int mode)
{
    static void *(*next)(const char *, int);
    if (next == NULL) next = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
    if (next == NULL) return NULL;
    return next(file, mode & ~RTLD_DEEPBIND);
}
