// What differs between the PHP releases the module builds against (8.2 to
// 8.6, thread-safe or not), in one place: the rest of the binding is written
// once against the names below.
//
// The arginfo macros, and the string, array, error and output calls the
// binding makes, read alike in every one of those releases' headers; what
// does not is below. Nothing else in the tree tests PHP_VERSION_ID.
#pragma once

extern "C" {
#include "php.h"
}

namespace velmar::module {

// True once an allocation has passed memory_limit and PHP's error waits for
// its safe point. Work that goes on from there only brings the process closer
// to the hard limit, where it is killed outright.
//
// The delayed state exists in Debian's 8.2 (8.2.35 and later) and 8.4; from
// 8.5 on the allocation that passes the limit ends the script inside it, so
// there is never anything to look at afterwards.
#ifdef ZEND_HAS_OOM
inline bool memory_limit_reached()
{
    return ZEND_HAS_OOM();
}
#else
inline bool memory_limit_reached()
{
    return false;
}
#endif

// PHP's own error report with a va_list, as an extension's message handler
// raises it. 8.6 drops the "params" text that came before the type.
inline void raise_verror(int type, const char* format, va_list args)
{
#if PHP_VERSION_ID >= 80600
    php_verror(nullptr, type, format, args);
#else
    php_verror(nullptr, "", type, format, args);
#endif
}

// The PHP a build belongs to, as the information block shows it:
// "8.2.37, not thread-safe, API 20220829". A module loads only into the PHP
// it was built for.
#ifdef ZTS
#define VELMAR_THREAD_SAFETY "thread-safe"
#else
#define VELMAR_THREAD_SAFETY "not thread-safe"
#endif
#define VELMAR_STRINGIFY_(x) #x
#define VELMAR_STRINGIFY(x) VELMAR_STRINGIFY_(x)
inline constexpr char kBuiltForPhp[] = PHP_VERSION ", " VELMAR_THREAD_SAFETY ", API " VELMAR_STRINGIFY(PHP_API_VERSION);

}  // namespace velmar::module
