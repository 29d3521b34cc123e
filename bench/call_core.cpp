// The core's own share of the calls bench/call races: the same jobs on the
// same inputs, called in a C++ loop with no PHP around them. What
// postposition_lib and substr_lib cost above this is the binding's.
// Prints one line a job: "core<TAB>JOB<TAB>NS".
//
//   call_core [calls per round] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "text/postposition.h"
#include "text/text.h"

namespace {

// The inputs of bench/call.php: one syllable pair in CP949 ("가나"), the
// particle "을" in CP949.
constexpr std::string_view kPair = "\xB0\xA1\xB3\xAA";
constexpr std::string_view kParticle = "\xC0\xBB";

// Makes a value opaque to the compiler, in the register it sits in, so that
// no call is folded away or lifted out of its loop and no store and reload
// is added to the job.
template <class T> void keep(T& value)
{
    asm volatile("" : "+r"(value));
}

// A view whose pointer and size the compiler cannot see through.
std::string_view opaque(std::string_view text)
{
    const char* data = text.data();
    std::size_t size = text.size();
    keep(data);
    keep(size);
    return {data, size};
}

// Takes the piece as substr_lib's handler would, and only keeps its size.
class SizeSink final : public velmar::text::PieceSink {
public:
    std::size_t size = 0;
    void put(std::string_view piece) override { size += piece.size(); }
    void build(std::size_t capacity, const velmar::text::PieceWriter& write) override
    {
        char room[64];
        size += capacity <= sizeof room ? write(room) : capacity;
    }
};

template <class F> double best_ns(long calls, int rounds, F&& job)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < calls; ++i) job();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / static_cast<double>(calls));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const long calls = std::max(10000L, argc > 1 ? std::atol(argv[1]) : 1000000L);
    const int rounds = std::max(3, argc > 2 ? std::atoi(argv[2]) : 9);

    std::size_t forms = 0;
    const double postposition = best_ns(
        calls, rounds, [&] { forms += velmar::text::postposition_form(opaque(kPair), opaque(kParticle), false); });
    SizeSink sink;
    const std::optional<long> length = 2;
    const double substr = best_ns(calls, rounds, [&] {
        long start = 0;
        keep(start);
        velmar::text::substr(opaque(kPair), start, length, false, sink);
    });
    keep(forms);
    keep(sink.size);
    std::printf("core\tpostposition\t%.2f\n", postposition);
    std::printf("core\tsubstr\t%.2f\n", substr);
    return 0;
}
