// Charset identifiers and the code tables behind them.
//
// The forward tables map multibyte codes to 16-bit Unicode (0 = no
// character) and are constant data generated into tables.cpp. Everything
// keyed by Unicode, and the lookup tables the converter walks, are derived
// from them once per process on first use (see tables_runtime.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmar::charset {

// The charsets the converter knows, by the numbers the routines pass.
enum Charset : int {
    CHARSET_UTF8 = 16,
    CHARSET_SJIS = 21,
    CHARSET_CP949 = 30,
    CHARSET_BIG5 = 50,
};

// 72 rows (leads 0x81-0xC8) x 178 columns, see uhc_column().
extern const std::uint16_t uhc_table[72 * 178];
// 52 rows (leads 0xCA-0xFD) x 94 columns (trails 0xA1-0xFE).
extern const std::uint16_t hanja_table[52 * 94];
// 84 rows (JIS rows 0x21-0x74) x 94 columns (0x21-0x7E).
extern const std::uint16_t jis0208_table[84 * 94];
// 89 rows (leads 0xA1-0xF9) x 157 columns, see big5_column().
extern const std::uint16_t big5_table[89 * 157];

constexpr bool is_uhc_lead(unsigned c)
{
    return c >= 0x81 && c <= 0xC8;
}
constexpr bool is_uhc_trail(unsigned t)
{
    return (t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A) || (t >= 0x81 && t <= 0xFE);
}
constexpr bool is_hanja_lead(unsigned c)
{
    return c >= 0xCA && c <= 0xFD;
}
constexpr bool is_hanja_trail(unsigned t)
{
    return t >= 0xA1 && t <= 0xFE;
}

// Trail byte to column: 0x41-0x5A -> 0-25, 0x61-0x7A -> 26-51, 0x81-0xFE -> 52-177.
constexpr unsigned uhc_column(unsigned t)
{
    if (t > 0x7A) t -= 6;
    if (t > 0x5A) t -= 6;
    return t - 0x41;
}
constexpr unsigned big5_column(unsigned t)
{
    return t <= 0x7E ? t - 0x40 : t - 0x62;
}

// True when lead and trail form a code of uhc_table or hanja_table.
constexpr bool is_cp949_code(unsigned c, unsigned t)
{
    return (is_uhc_lead(c) && is_uhc_trail(t)) || (is_hanja_lead(c) && is_hanja_trail(t));
}

// The codes of CP949 that plain EUC-KR (KS X 1001) lacks.
constexpr bool is_extension_code(unsigned c, unsigned t)
{
    return (c >= 0x81 && c <= 0xA0 && t >= 0x41 && t <= 0xFE) || (c >= 0xA1 && c <= 0xC6 && t >= 0x41 && t <= 0xA0);
}

// The Unicode value of a CP949 code (0 when empty); c, t must satisfy is_cp949_code.
inline std::uint16_t cp949_cell(unsigned c, unsigned t)
{
    return c <= 0xC8 ? uhc_table[(c - 0x81) * 178 + uhc_column(t)] : hanja_table[(c - 0xCA) * 94 + (t - 0xA1)];
}

// Reverse tables, indexed by Unicode value, 0 = no code:
//   cp949   lead << 8 | trail (0x8141-0xFDFE)
//   jis0208 row << 8 | column (0x2121-0x747E), not a Shift_JIS code
//   big5    lead << 8 | trail (0xA140-0xF9D5)
// Built once per process; safe to call from any thread at any time.
struct ReverseTables {
    std::uint16_t cp949[65536];
    std::uint16_t jis0208[65536];
    std::uint16_t big5[65536];
    // The finished Shift_JIS bytes for each value: a two-byte code as
    // lead << 8 | trail, a half-width katakana as its one byte, 0 = none.
    std::uint16_t sjis[65536];
};
const ReverseTables& reverse_tables();

}  // namespace velmar::charset
