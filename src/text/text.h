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
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmar::text {

// 1 when the text is not empty and its first byte lies in 0xA1-0xFE.
int is_hangul(std::string_view text);

// 1 when the byte at `position` of `buffer` is judged to be the second byte
// of a double-byte character. It looks only rightwards, to the end of the
// word (the first space at or after `position`): from a lead byte an even
// number of double-byte bytes remains in the word, from a trail byte an odd
// number. A position at or past the end (the terminating NUL) is never one.
int is_trail_byte(std::string_view buffer, std::size_t position);

// Where a substring of `work` (plain CP949) begins and how long it is, with
// the host's substring rules for negative values and both cut points moved
// off trail bytes. std::nullopt when `start` lies at or beyond the end.
struct Cut {
    std::size_t start;
    std::size_t length;
};
std::optional<Cut> cut_points(std::string_view work, long start, std::optional<long> length);

// One substring, prepared: the work text in plain CP949 (pointing into the
// caller's text when it needed no decoding) and the cut piece inside it. The
// piece is written out in the input's form with write_piece into
// piece_capacity() bytes.
//
// For a cut from a start and a length that are not negative, only as much of
// the text is brought to CP949 as the cut can look at: up to the first space
// after its end (where the trail test stops), or all of it.
class Substring {
public:
    Substring() = default;
    Substring(const Substring&) = delete;
    Substring& operator=(const Substring&) = delete;

    // Returns false when `start` lies at or beyond the end of the CP949 form.
    bool prepare(std::string_view text, long start, std::optional<long> length, bool utf8);

    std::string_view work() const { return work_; }
    std::string_view piece() const { return piece_; }
    std::size_t piece_capacity() const;
    std::size_t write_piece(char* out, std::size_t capacity) const;

private:
    bool cut(long start, std::optional<long> length);
    void reserve(std::size_t capacity);
    void reserve_map();
    // Appends the CP949 form of text[from, to); `from` and `to` lie where
    // the conversion of the whole text would begin a new step.
    void append_converted(std::string_view text, std::size_t from, std::size_t to);

    char small_[512];
    std::unique_ptr<char[]> heap_;
    char* buffer_ = small_;
    std::size_t capacity_ = sizeof small_;
    std::size_t size_ = 0;
    // UTF-8 mode: where each work byte's character begins in the text, so
    // that a piece of whole characters that convert back unchanged is
    // copied from the text (see pieces.h).
    std::uint32_t map_small_[512];
    std::unique_ptr<std::uint32_t[]> map_heap_;
    std::uint32_t* map_ = map_small_;
    std::size_t map_capacity_ = sizeof map_small_ / sizeof map_small_[0];
    bool mapped_ = false;
    std::size_t converted_to_ = 0;  // the text up to here is in the work area
    std::string_view text_;
    std::string_view work_;
    std::string_view piece_;
    bool utf8_ = false;
};

// True when the text surely holds no CP949 extension character, so that
// writing the extension characters as references would change nothing.
bool is_plain_euc_kr(std::string_view text);

// The common substrings without a work area: a text whose cut needs no
// decoding and whose piece needs no writing out. `piece` is the answer as
// it stands (a view into `text`) for QuickCut::piece, the CP949 piece to be
// written with its extension characters as references for QuickCut::encode;
// QuickCut::full leaves the cut to a Substring.
// A short text whose references must be decoded is decoded into `area`,
// which must outlive the use of `piece`. (The length comes by reference: a
// caller that builds it just before the call would otherwise have it read
// back whole from its flag's separate store, a forwarding stall.)
enum class QuickCut { none, piece, encode, full };
struct QuickArea {
    char bytes[512];
};
QuickCut quick_substr(std::string_view text, long start, const std::optional<long>& length, bool utf8,
                      QuickArea& area, std::string_view* piece);

// The whole substring in one call; std::nullopt where the script gets false.
std::optional<std::string> substr(std::string_view text, long start, std::optional<long> length,
                                  bool utf8);
// The same through a Substring alone, never the quick way.
std::optional<std::string> substr_steps(std::string_view text, long start, std::optional<long> length,
                                        bool utf8);

// 1 when a word whose CP949 form ends in `tail` (its last two bytes, or its
// only byte) is taken to end in a vowel.
int ends_in_vowel(std::string_view tail);

// The form of the particle that fits the word: two CP949 bytes, or three
// UTF-8 bytes in UTF-8 mode (the view points to constant data). Throws
// velmar::Fatal for an empty particle, an unknown particle and an empty
// word, in that order.
std::string_view postposition(std::string_view word, std::string_view particle, bool utf8);

}  // namespace velmar::text
