// Korean text in EUC-KR/CP949: the Hangul test, substrings that never split
// a double-byte character, and the choice between the two forms of a Korean
// postposition.
//
// Positions and lengths count bytes of the CP949 form of the text. Texts
// given in UTF-8, or in CP949 with numeric character references, are brought
// to plain CP949 first and the answer is brought back to the form they had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmar::text {

// 1 when the text is not empty and its first byte lies in 0xA1-0xFE.
int is_hangul(std::string_view text);

// A trail byte of 0x81-0xC6 makes the letter after it (0x41-0x7F) part of
// the character: CP949's extension codes take such letters as trail bytes.
inline bool takes_next_letter(unsigned byte)
{
    return byte - 0x81u <= 0xC6u - 0x81u;
}

// A byte that a double-byte character may own, judged with the byte before
// it: any byte of 0x80 and above, or a letter after a byte that takes it.
inline bool is_double_byte_material(unsigned before, unsigned byte)
{
    return byte >= 0x80 || (byte >= 0x41 && takes_next_letter(before));
}

// 1 when the byte at `position` of `buffer` is judged to be the second byte
// of a double-byte character. It looks only rightwards, to the end of the
// word (the first space at or after `position`): from a lead byte an even
// number of double-byte bytes remains in the word, from a trail byte an odd
// number. A position at or past the end (the terminating NUL) is never one.
int is_trail_byte(std::string_view buffer, std::size_t position);

// Where a substring of a work text (plain CP949) of `size` bytes begins and
// how long it is, with the host's substring rules for negative values and
// both cut points moved off trail bytes, as trail(context, position) judges
// them. std::nullopt when `start` lies at or beyond the end.
struct Cut {
    std::size_t start;
    std::size_t length;
};
using TrailTest = int (*)(const void* context, std::size_t position);
std::optional<Cut> cut_points(std::size_t size, long start, std::optional<long> length, TrailTest trail,
                              const void* context);
// The same on the work text itself, judged by is_trail_byte.
std::optional<Cut> cut_points(std::string_view work, long start, std::optional<long> length);

// A writer of a piece in place: write(out) puts at most the capacity it was
// given and returns how many bytes it wrote. It refers to the callable it is
// made from, which must outlive it.
class PieceWriter {
public:
    template <class F>
    PieceWriter(const F& f)  // NOLINT: made implicitly from a lambda
        : context_(&f), call_([](const void* c, char* out) { return (*static_cast<const F*>(c))(out); })
    {}
    std::size_t operator()(char* out) const { return call_(context_, out); }

private:
    const void* context_;
    std::size_t (*call_)(const void*, char*);
};

// Where substr puts its answer, once: either bytes that stand as they are,
// or a piece written in place into `capacity` bytes.
class PieceSink {
public:
    virtual void put(std::string_view piece) = 0;
    virtual void build(std::size_t capacity, const PieceWriter& write) = 0;

protected:
    ~PieceSink() = default;
};

// The substring: false where the script gets false, else true with the
// piece given to `out`. For a cut from a start and a length that are not
// negative only as much of the text is read as the cut can look at. (The
// length comes by reference: a caller that has just built it in memory, its
// flag stored as one byte, would stall on loading it whole into a register.)
bool substr(std::string_view text, long start, const std::optional<long>& length, bool utf8, PieceSink& out);

// The same by the plain steps: the whole text brought to CP949, cut, and the
// piece brought back to the input's form. The reference for substr.
bool substr_plain(std::string_view text, long start, std::optional<long> length, bool utf8, PieceSink& out);

// The name of the compiled form of the quick cuts this process runs: "sse2"
// (16-byte vectors), "avx2" (32-byte vectors and one-instruction bit counts),
// "avx2-pdep" (those and the bit deposit), or "walks" where the build has no
// vector cuts. VELMAR_FORM_SUBSTR forces one of them (see common/cpu.h).
const char* substr_form();

// Both as strings; std::nullopt where the script gets false.
std::optional<std::string> substr(std::string_view text, long start, std::optional<long> length, bool utf8);
std::optional<std::string> substr_plain(std::string_view text, long start, std::optional<long> length, bool utf8);

// How a word whose CP949 form ends in `tail` (its last two bytes, or its
// only byte) is taken to end: in a vowel, in the final consonant ㄹ, or in
// another final consonant. Punctuation and spaces read as a consonant.
enum class Ending { vowel, rieul, other_consonant };
Ending ending_of(std::string_view tail);

// 1 when ending_of(tail) is a vowel.
int ends_in_vowel(std::string_view tail);

// The form of the particle that fits the word, in CP949, or in UTF-8 in
// UTF-8 mode (the view points to constant data): one syllable for the pairs
// 이/가, 은/는, 을/를, 과/와 and 아/야, the whole form "으로" or "로" for
// 으로/로. Throws velmar::Fatal for an empty particle, an unknown particle
// and an empty word, in that order.
std::string_view postposition(std::string_view word, std::string_view particle, bool utf8);

}  // namespace velmar::text
