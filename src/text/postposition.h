// The forms of a Korean postposition by number, so that a caller can keep
// each form's text made once (the binding hands the script a string it made
// at startup instead of copying the form on every call).
//
// postposition() of text.h is postposition_form_text(postposition_form()).
// postposition_form() takes the common cases by quick steps
// (postposition_quick.cpp); postposition_form_plain() is the plain steps
// (postposition.cpp) and the reference the quick ones are held to.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace velmar::text {

// Six pairs of two forms, each in CP949 and in UTF-8: form number
// pair * 4 + (UTF-8 ? 2 : 0) + (after a vowel ? 1 : 0).
constexpr std::size_t kPostpositionForms = 24;

// The text of a form: CP949 or UTF-8 bytes of constant data.
std::string_view postposition_form_text(std::size_t form);

// The number of the form of the particle that fits the word. Throws
// velmar::Fatal as postposition() does.
std::size_t postposition_form(std::string_view word, std::string_view particle, bool utf8);
std::size_t postposition_form_plain(std::string_view word, std::string_view particle, bool utf8);

// The pair (0-5) whose form begins `start`, the particle's CP949 form (or
// its UTF-8 form when `utf8`); -1 for none.
int postposition_pair(std::string_view start, bool utf8);

// 으로/로, the one pair that takes its after-vowel form after ㄹ too (물로,
// 서울로).
constexpr int kRoPair = 5;

// The form of `pair` after a word with this ending.
inline std::size_t postposition_form_for(int pair, Ending ending, bool utf8)
{
    const bool vowel = ending == Ending::vowel || (ending == Ending::rieul && pair == kRoPair);
    return static_cast<std::size_t>(pair) * 4 + (utf8 ? 2 : 0) + (vowel ? 1 : 0);
}

// How a character ends by its Unicode value, as a cell of the CP949 table
// holds it (0 for an empty cell). A Hangul syllable without a final
// consonant is 16 more than a multiple of 28 (U+AC00 = 28 * 1572 + 16, then
// blocks of 28 final-consonant variants, ㄹ the eighth); values outside the
// syllables keep that vowel test, and end in no ㄹ.
inline Ending ending_of_value(long v)
{
    if (v != 0 && (v - 16) % 28 == 0) return Ending::vowel;
    if (v >= 0xAC00 && v <= 0xD7A3 && (v - 0xAC00) % 28 == 8) return Ending::rieul;
    return Ending::other_consonant;
}

}  // namespace velmar::text
