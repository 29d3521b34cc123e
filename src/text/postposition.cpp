// The choice between the two forms of a Korean postposition, by the plain
// steps: the particle's first characters and the word's last two, each
// brought to CP949, read as the rules read them.
#include <cstring>
#include <iterator>

#include "charset/encoding.h"
#include "charset/engine.h"
#include "common/call.h"
#include "text/postposition.h"
#include "text/text.h"

namespace velmar::text {
namespace {

using u8 = unsigned char;
using namespace velmar::charset;

// Six particles with two forms each. A pair is selected by the forms given
// here (either one) at the start of the particle; 으로/로 also by 으로서,
// 로서, 으로써 and 로써, which begin with its forms.
struct Pair {
    std::string_view consonant;  // CP949 bytes of the form after a final consonant
    std::string_view vowel;      // ... and after a vowel
    std::string_view consonant_utf8;
    std::string_view vowel_utf8;
};
constexpr Pair kPairs[] = {
    {"\xC0\xCC", "\xB0\xA1", "이", "가"}, {"\xC0\xBA", "\xB4\xC2", "은", "는"},
    {"\xC0\xBB", "\xB8\xA6", "을", "를"}, {"\xB0\xFA", "\xBF\xCD", "과", "와"},
    {"\xBE\xC6", "\xBE\xDF", "아", "야"}, {"\xC0\xB8\xB7\xCE", "\xB7\xCE", "으로", "로"},
};
static_assert(kPairs[kRoPair].vowel_utf8 == "로", "the pair that takes 로 after ㄹ is 으로/로");

// The longest form, in CP949 bytes: how much of a particle's start is read.
constexpr std::size_t kLongestForm = 4;

bool begins_with(std::string_view text, std::string_view form)
{
    return text.substr(0, form.size()) == form;
}

// A pair's forms by form number (see postposition.h).
std::string_view form_of(const Pair& pair, bool utf8, bool vowel)
{
    if (utf8) return vowel ? pair.vowel_utf8 : pair.consonant_utf8;
    return vowel ? pair.vowel : pair.consonant;
}

inline u8 ascii_lower(u8 c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<u8>(c + 0x20) : c;
}
inline bool is_continuation(u8 c)
{
    return (c & 0xC0) == 0x80;
}

// At most this much of the particle's CP949 form is shown when it is not
// recognised, in whole characters: enough for any real particle, and a long
// particle costs no more than that.
constexpr std::size_t kShownParticle = 7;

// The CP949 bytes of one Unicode value, as the converter writes them: ASCII
// as itself, a value without a code as "?".
std::size_t to_cp949(std::uint16_t u, u8 (&out)[2])
{
    if (u < 0x80) {
        out[0] = static_cast<u8>(u);
        return 1;
    }
    std::uint16_t code = cp949_codes()[u];
    if (!code) {
        out[0] = '?';
        return 1;
    }
    out[0] = static_cast<u8>(code >> 8);
    out[1] = static_cast<u8>(code);
    return 2;
}

// The first character of the particle in CP949 (one or two bytes), and the
// number of input bytes it takes.
std::size_t first_character(const u8* p, const u8* end, bool utf8, u8 (&out)[2], std::size_t* in_len)
{
    if (utf8) return to_cp949(utf8_char_decode(p, static_cast<std::size_t>(end - p), in_len), out);
    *in_len = end - p >= 2 && is_cp949_code(p[0], p[1]) ? 2 : 1;
    std::memcpy(out, p, *in_len);
    return *in_len;
}

// The particle's pair, judged by the start of its CP949 form: in UTF-8 mode
// its first characters are converted, as many as the longest form can hold.
int particle_pair(std::string_view particle, bool utf8)
{
    if (!utf8) return postposition_pair(particle.substr(0, kLongestForm), false);
    const u8* p = reinterpret_cast<const u8*>(particle.data());
    const u8* end = p + particle.size();
    char start[kLongestForm];
    std::size_t len = 0;
    while (p < end && len + 2 <= kLongestForm) {
        u8 bytes[2];
        std::size_t in_len;
        std::size_t n = first_character(p, end, true, bytes, &in_len);
        std::memcpy(start + len, bytes, n);
        len += n;
        p += in_len;
    }
    return postposition_pair(std::string_view(start, len), false);
}

// The beginning of an unrecognised particle in CP949 for the message, in
// whole characters, at most kShownParticle bytes.
std::string particle_shown(std::string_view particle, bool utf8)
{
    // The message travels as a C string: a NUL would end it there and drop
    // the words after the particle, so the particle shown ends before one.
    particle = particle.substr(0, particle.find('\0'));
    const u8* p = reinterpret_cast<const u8*>(particle.data());
    const u8* end = p + particle.size();
    std::string shown;
    while (p < end) {
        u8 bytes[2];
        std::size_t in_len;
        std::size_t n = first_character(p, end, utf8, bytes, &in_len);
        if (shown.size() + n > kShownParticle) break;
        shown.append(reinterpret_cast<const char*>(bytes), n);
        p += in_len;
    }
    return shown;
}

// The last character of b[0, end) and where it begins, as the converter
// reads the whole text. Any byte that is not a continuation byte begins a
// character, so the last such byte within reach (no sequence is longer than
// six bytes) begins the last character, unless the sequence it begins stops
// short of the end: then the continuation bytes after it stand alone.
std::uint16_t last_character(const u8* b, std::size_t end, std::size_t* start)
{
    const std::size_t reach = end > 6 ? end - 6 : 0;
    for (std::size_t q = end; q-- > reach;) {
        if (is_continuation(b[q])) continue;
        std::size_t len;
        std::uint16_t u = utf8_char_decode(b + q, end - q, &len);
        if (q + len == end) {
            *start = q;
            return u;
        }
        break;
    }
    *start = end - 1;  // a continuation byte standing alone reads as itself
    std::size_t len;
    return utf8_char_decode(b + end - 1, 1, &len);
}

// The last (up to) two bytes of the word's CP949 form. In UTF-8 mode only
// the last one or two characters are read and converted.
std::size_t word_tail(std::string_view word, bool utf8, u8 (&out)[2])
{
    const u8* b = reinterpret_cast<const u8*>(word.data());
    const std::size_t n = word.size();
    if (!utf8) {
        std::size_t k = n < 2 ? n : 2;
        std::memcpy(out, b + n - k, k);
        return k;
    }
    std::size_t last;
    u8 bytes[2];
    std::size_t k = to_cp949(last_character(b, n, &last), bytes);
    if (k == 2 || last == 0) {
        std::memcpy(out, bytes, k);
        return k;
    }
    // One byte: the byte before it is the last of the previous character.
    std::size_t before;
    u8 prev[2];
    std::size_t j = to_cp949(last_character(b, last, &before), prev);
    out[0] = prev[j - 1];
    out[1] = bytes[0];
    return 2;
}

}  // namespace

std::string_view postposition_form_text(std::size_t form)
{
    return form_of(kPairs[form / 4], form / 2 % 2 == 1, form % 2 == 1);
}

int postposition_pair(std::string_view start, bool utf8)
{
    for (int i = 0; i < static_cast<int>(std::size(kPairs)); ++i) {
        const Pair& p = kPairs[i];
        if (utf8 ? begins_with(start, p.consonant_utf8) || begins_with(start, p.vowel_utf8)
                 : begins_with(start, p.consonant) || begins_with(start, p.vowel)) {
            return i;
        }
    }
    return -1;
}

Ending ending_of(std::string_view tail)
{
    if (tail.empty()) return Ending::other_consonant;
    const u8 raw1 = static_cast<u8>(tail.front());
    const u8 raw2 = static_cast<u8>(tail.back());
    // A double-byte ending: a Hangul syllable without a final consonant is
    // 16 more than a multiple of 28 (U+AC00 = 28 * 1572 + 16, then blocks of
    // 28 final-consonant variants, ㄹ the eighth). A pair without a cell in
    // the table (a hanja, a lone high byte, a syllable's second byte followed
    // by one ASCII character) reads as ending in a consonant.
    if (raw1 >= 0x80) {
        if (tail.size() != 2 || !is_uhc_lead(raw1) || !is_uhc_trail(raw2)) return Ending::other_consonant;
        return ending_of_value(uhc_table[(raw1 - 0x81) * 178 + uhc_column(raw2)]);
    }
    const u8 c1 = ascii_lower(raw1);
    const u8 c2 = ascii_lower(raw2);
    // Numbers as Korean readers say them: the last digit decides (이, 사, 오
    // and 구 end in a vowel; 일, 칠 and 팔 in ㄹ; 영/십, 삼 and 육 in
    // another consonant).
    if (c2 >= '0' && c2 <= '9') {
        if (c2 == '2' || c2 == '4' || c2 == '5' || c2 == '9') return Ending::vowel;
        if (c2 == '1' || c2 == '7' || c2 == '8') return Ending::rieul;
        return Ending::other_consonant;
    }
    // A single letter is read by its name, a doubled one as the sound it
    // makes: 엠, 엔 end in a consonant, 알, 엘 (and "mall", "Bill") in ㄹ.
    if (c1 == c2) {
        if (c1 == 'l' || c1 == 'r') return Ending::rieul;
        return c1 == 'm' || c1 == 'n' ? Ending::other_consonant : Ending::vowel;
    }
    switch (c2) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'u':
    case 'w':
    case 'y':
        return Ending::vowel;
    // "mail" (메일) ends in ㄹ; a final r is read as ㄹ or, as in "server"
    // (서버), as a vowel, and both take 로.
    case 'l':
    case 'r':
        return Ending::rieul;
    default:
        return Ending::other_consonant;
    }
}

int ends_in_vowel(std::string_view tail)
{
    return ending_of(tail) == Ending::vowel ? 1 : 0;
}

std::size_t postposition_form_plain(std::string_view word, std::string_view particle, bool utf8)
{
    if (particle.empty()) throw Fatal("Don't exists postposition\n");
    const int pair = particle_pair(particle, utf8);
    if (pair < 0) throw Fatal(particle_shown(particle, utf8) + " is not korean postposition\n");
    if (word.empty()) throw Fatal("String is too short\n");
    u8 tail[2];
    std::size_t tail_len = word_tail(word, utf8, tail);
    return postposition_form_for(pair, ending_of(std::string_view(reinterpret_cast<const char*>(tail), tail_len)),
                                 utf8);
}

}  // namespace velmar::text
