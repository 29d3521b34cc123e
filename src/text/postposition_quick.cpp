// The choice of a postposition's form by quick steps, for the inputs nearly
// every call brings: a particle that begins with one of the forms as
// written, and a word that ends in a Hangul syllable or in ASCII. They read
// the particle's first syllable as one number and the word's last bytes in
// place, and convert nothing; every other input, and every input that ends
// in a fatal error, takes the plain steps (postposition.cpp), which the core
// test and the fuzz target hold these to.
#include <cstdint>

#include "text/postposition.h"
#include "text/text.h"

namespace velmar::text {
namespace {

using u8 = unsigned char;

inline std::uint32_t byte_at(std::string_view text, std::size_t i)
{
    return static_cast<u8>(text[i]);
}

// The pair whose UTF-8 form begins the particle, by its first three bytes;
// -1 for none (the plain steps then have the last word).
int leading_pair_utf8(std::string_view particle)
{
    if (particle.size() < 3) return -1;
    switch (byte_at(particle, 0) << 16 | byte_at(particle, 1) << 8 | byte_at(particle, 2)) {
    case 0xEC9DB4:  // 이
    case 0xEAB080:  // 가
        return 0;
    case 0xEC9D80:  // 은
    case 0xEB8A94:  // 는
        return 1;
    case 0xEC9D84:  // 을
    case 0xEBA5BC:  // 를
        return 2;
    case 0xEAB3BC:  // 과
    case 0xEC9980:  // 와
        return 3;
    case 0xEC9584:  // 아
    case 0xEC95BC:  // 야
        return 4;
    case 0xEBA19C:  // 로
        return 5;
    case 0xEC9CBC:  // 으, a form only as the start of 으로
        return particle.size() >= 6 && particle.substr(3, 3) == "\xEB\xA1\x9C" ? 5 : -1;
    default:
        return -1;
    }
}

// The same for the CP949 form, by its first two bytes.
int leading_pair_cp949(std::string_view particle)
{
    if (particle.size() < 2) return -1;
    switch (byte_at(particle, 0) << 8 | byte_at(particle, 1)) {
    case 0xC0CC:  // 이
    case 0xB0A1:  // 가
        return 0;
    case 0xC0BA:  // 은
    case 0xB4C2:  // 는
        return 1;
    case 0xC0BB:  // 을
    case 0xB8A6:  // 를
        return 2;
    case 0xB0FA:  // 과
    case 0xBFCD:  // 와
        return 3;
    case 0xBEC6:  // 아
    case 0xBEDF:  // 야
        return 4;
    case 0xB7CE:  // 로
        return 5;
    case 0xC0B8:  // 으
        return particle.size() >= 4 && particle.substr(2, 2) == "\xB7\xCE" ? 5 : -1;
    default:
        return -1;
    }
}

// The Hangul syllable a UTF-8 word ends in, or 0. Its value tells its final
// consonant as its cell in the CP949 table would.
unsigned last_syllable(std::string_view word)
{
    const std::size_t n = word.size();
    if (n < 3) return 0;
    const std::uint32_t b0 = byte_at(word, n - 3), b1 = byte_at(word, n - 2), b2 = byte_at(word, n - 1);
    if (b0 < 0xE1 || b0 > 0xEF || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return 0;
    const unsigned u = (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu);
    return u >= 0xAC00 && u <= 0xD7A3 ? u : 0;
}

// Whether the word's last two bytes (its only byte) are ASCII: then they
// are its CP949 tail as they stand, in either mode.
bool ascii_tail(std::string_view word)
{
    const std::size_t n = word.size();
    return n > 0 && byte_at(word, n - 1) < 0x80 && (n == 1 || byte_at(word, n - 2) < 0x80);
}

std::string_view tail_of(std::string_view word)
{
    return word.substr(word.size() >= 2 ? word.size() - 2 : 0);
}

}  // namespace

std::size_t postposition_form(std::string_view word, std::string_view particle, bool utf8)
{
    if (utf8) {
        const int pair = leading_pair_utf8(particle);
        if (pair >= 0) {
            if (const unsigned u = last_syllable(word)) return postposition_form_for(pair, ending_of_value(u), true);
            if (ascii_tail(word)) return postposition_form_for(pair, ending_of(tail_of(word)), true);
        }
    } else if (!word.empty()) {
        // Every tail of a CP949 word is read as it stands.
        const int pair = leading_pair_cp949(particle);
        if (pair >= 0) return postposition_form_for(pair, ending_of(tail_of(word)), false);
    }
    return postposition_form_plain(word, particle, utf8);
}

std::string_view postposition(std::string_view word, std::string_view particle, bool utf8)
{
    return postposition_form_text(postposition_form(word, particle, utf8));
}

}  // namespace velmar::text
