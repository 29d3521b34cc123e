// The reverse tables: filled once per process, on the first conversion that
// needs them, by whichever thread gets there first; every other thread waits
// until the build is complete and only reads afterwards.
#include "charset/built_once.h"
#include "charset/tables.h"

namespace velmar::charset {
namespace {

ReverseTables g_reverse;  // zero-initialised: 0 means "no code"
BuiltOnce g_reverse_built;

void build_reverse_tables(ReverseTables& r)
{
    // The walk order decides duplicates: a later code overwrites an earlier
    // one with the same value (only Big5 has any).
    for (unsigned row = 0x21; row <= 0x74; ++row) {
        for (unsigned col = 0x21; col <= 0x7E; ++col) {
            std::uint16_t u = jis0208_table[(row - 0x21) * 94 + (col - 0x21)];
            if (u) r.jis0208[u] = static_cast<std::uint16_t>(row << 8 | col);
        }
    }
    for (unsigned lead = 0xA1; lead <= 0xF9; ++lead) {
        for (unsigned t = 0x40; t <= 0xFE; ++t) {
            if (t == 0x7F) t = 0xA1;
            std::uint16_t u = big5_table[(lead - 0xA1) * 157 + big5_column(t)];
            if (u) r.big5[u] = static_cast<std::uint16_t>(lead << 8 | t);
        }
    }
    for (unsigned lead = 0x81; lead <= 0xC8; ++lead) {
        for (unsigned t = 0x41; t <= 0xFE; ++t) {
            if (!is_uhc_trail(t)) continue;
            std::uint16_t u = uhc_table[(lead - 0x81) * 178 + uhc_column(t)];
            if (u) r.cp949[u] = static_cast<std::uint16_t>(lead << 8 | t);
        }
    }
    for (unsigned lead = 0xCA; lead <= 0xFD; ++lead) {
        for (unsigned t = 0xA1; t <= 0xFE; ++t) {
            std::uint16_t u = hanja_table[(lead - 0xCA) * 94 + (t - 0xA1)];
            if (u) r.cp949[u] = static_cast<std::uint16_t>(lead << 8 | t);
        }
    }
    // Shift_JIS bytes straight from the JIS code, so that encoding is one
    // lookup; ASCII values stay single bytes and are never looked up.
    for (unsigned u = 0x80; u <= 0xFFFF; ++u) {
        std::uint16_t j = r.jis0208[u];
        if (!j) continue;
        unsigned row = (j >> 8) - 0x21;
        unsigned col = (j & 0xFF) - 0x21;
        if (row & 1) col += 94;
        unsigned lead = (row >> 1) + 0x81;
        if (lead > 0x9F) lead += 0x40;
        unsigned trail = col + 0x40;
        if (trail > 0x7E) trail += 1;
        r.sjis[u] = static_cast<std::uint16_t>(lead << 8 | trail);
    }
    for (unsigned u = 0xFF61; u <= 0xFF9F; ++u) r.sjis[u] = static_cast<std::uint16_t>(u - 0xFEC0);
}

}  // namespace

const ReverseTables& reverse_tables()
{
    g_reverse_built.ensure([] { build_reverse_tables(g_reverse); });
    return g_reverse;
}

}  // namespace velmar::charset
