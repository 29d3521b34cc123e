// A table built on first use, by whichever thread gets there first. The
// flag is asked before call_once, so that every later call pays one load
// for it rather than call_once's way in, which looks up thread-local state
// of the C++ library twice and calls pthread_once: on a short call that
// was most of its cost.
#pragma once

#include <atomic>
#include <mutex>

namespace velmar::charset {

struct BuiltOnce {
    std::atomic<bool> ready{false};
    std::once_flag once;
    template <class Build> void ensure(Build&& build)
    {
        if (__builtin_expect(ready.load(std::memory_order_acquire), 1)) return;
        std::call_once(once, [&] {
            build();
            ready.store(true, std::memory_order_release);
        });
    }
};

}  // namespace velmar::charset
