// Cuts near the start of a text (a title cut to fit a column), judged on
// windows of bit masks: one vector pass tells every byte's kind, and the cut
// points and their trail tests come from counts on the masks.
// Texts of kinds the masks do not settle are left to the walks in
// substr_quick.cpp, and all of them are held to the steps of substr_plain.cpp.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace velmar::text {

// What a quick way made of a cut: false for the script (none), the piece as
// it stands (piece), the piece followed by one "?" (mark), a UTF-8 piece
// whose CP949 form begins with the second byte of its first character
// (shifted, shifted_mark), a CP949 piece to be written with its extension
// characters as references (encode), or nothing: the cut is left to the
// next way (full).
enum class QuickCut { none, piece, mark, shifted, shifted_mark, encode, full };

// UTF-8: QuickCut::piece with the piece of substr(text, start, length),
// QuickCut::mark where that piece ends in the first CP949 byte of a
// character alone (which comes back as "?"), QuickCut::shifted or
// shifted_mark where it begins on the second byte of a character (the piece
// then holds that whole character), when every character the cut
// looks at is ASCII or has a two-byte CP949 code that comes back as the same
// bytes; QuickCut::full otherwise. length is at least 1. (Pointers to the
// form for this processor, set when the module is loaded.)
extern QuickCut (*const mask_cut_utf8)(std::string_view text, std::size_t start, std::size_t length,
                                       std::string_view* piece);

// CP949 (with numeric references): QuickCut::piece or QuickCut::encode with
// the piece of substr(text, start, length), or QuickCut::none for false,
// where the first spaces after both cut points lie in the first window of
// the text (48 bytes for a cut from the start, else 64) and every reference
// before them is one to an extension syllable written as the encoder writes
// it ("&#", five digits, ";"); QuickCut::full otherwise. length is at least 1.
extern QuickCut (*const mask_cut_cp949)(std::string_view text, std::size_t start, std::size_t length,
                                        std::string_view* piece);

// True when the eight bytes at p are a reference to an extension syllable
// written as the encoder writes it ("&#", five digits, ";"), which decodes to
// the syllable's two CP949 bytes and is what the CP949 windows take. (Always
// false in a build without the windows, whose cuts go to the walks.)
bool is_extension_reference(const unsigned char* p);

// Every form of the two cuts this processor can run, the one chosen above
// first (named as substr_form() names it), for the tests: each is held to the chosen one, which the
// differential tests hold to the steps.
struct MaskCutForm {
    const char* name;
    QuickCut (*utf8)(std::string_view text, std::size_t start, std::size_t length, std::string_view* piece);
    QuickCut (*cp949)(std::string_view text, std::size_t start, std::size_t length, std::string_view* piece);
};
std::vector<MaskCutForm> mask_cut_forms();

}  // namespace velmar::text
