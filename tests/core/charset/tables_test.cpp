// The code tables as the converter sees them, and their one-time build
// under many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "charset/engine.h"
#include "charset/tables.h"
#include "whole.h"

using namespace velmar::charset;
using namespace velmar::charset::whole;

namespace {

// Takes ints so that codes built from loop counters need no casts to char, and values from 0x80 up
// keep their bit pattern.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// Builds the expected UTF-8 without calling the engine, so an engine error cannot hide in both
// sides of a comparison. It covers values up to U+FFFF, which is all a table cell can hold.
std::string utf8(unsigned u)
{
    std::string s;
    if (u < 0x80) s += char(u);
    else if (u < 0x800) {
        s += char(0xC0 | u >> 6);
        s += char(0x80 | (u & 0x3F));
    } else {
        s += char(0xE0 | u >> 12);
        s += char(0x80 | ((u >> 6) & 0x3F));
        s += char(0x80 | (u & 0x3F));
    }
    return s;
}

// Runs `first` on many threads released at the same moment, in a process
// where no conversion has happened yet (ctest runs each test on its own).
TEST(ReverseTables, FirstUseFromManyThreadsAtOnce)
{
    // With ten cases, 48 threads put five threads on each of cases 0 to 7 and four on cases 8 and
    // 9, so threads compete for the same first use as well as for different ones.
    constexpr int kThreads = 48;
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while threads are starting.
        // Everything else is shared by reference and must outlive the threads, which the joins
        // below ensure.
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(m);
                // The predicate covers a thread that reaches the wait after the notification: it
                // sees go already set and does not sleep.
                cv.wait(lock, [&] { return go; });
            }
            // Each thread's first call needs a different derived table.
            bool ok = true;
            // Texts of some length, so that the 64-byte block loops (and
            // the tables only they use) run too.
            const std::string pad(80, ' ');
            switch (i % 10) {
            case 0:
                // U+AC00 has the code B0A1 and U+AC02 the extension code 8141, so one text
                // exercises both kinds.
                ok = convert_charset(CHARSET_CP949, pad + "\xEA\xB0\x80\xEA\xB0\x82", CHARSET_UTF8) ==
                     pad + "\xB0\xA1\x81\x41";
                break;
            case 1:
                // U+FFFD and U+4EDD each fill several Big5 cells, so this fails if the build keeps
                // a different one of the repeated codes.
                ok = convert_charset(CHARSET_BIG5, pad + "\xEF\xBF\xBD\xE4\xBB\x9D", CHARSET_UTF8) ==
                     pad + "\xA2\xCE\xC9\x69";
                break;
            case 2:
                // One character needs a two-byte code and the other, U+FF71, the single byte B1.
                ok = convert_charset(CHARSET_SJIS, pad + "\xE3\x80\x80\xEF\xBD\xB1", CHARSET_UTF8) ==
                     pad + "\x81\x40\xB1";
                break;
            case 3:
                ok = ncr_decode("x&#44032;y" + pad) == "x\xB0\xA1y" + pad;
                break;
            case 4:
                ok = convert_charset(CHARSET_UTF8, pad + "\xB0\xA1\x81\x41", CHARSET_CP949) ==
                     pad + "\xEA\xB0\x80\xEA\xB0\x82";
                break;
            case 5:
                ok = ncr_encode("\xB0\xA1" + pad, NCR_ALL) == "&#44032;" + pad;
                break;
            case 6:
                ok = convert_charset(CHARSET_UTF8, pad + "\xA4\x40\xA1\xC3", CHARSET_BIG5) ==
                     pad + "\xE4\xB8\x80\xEF\xBF\xBD";
                break;
            case 7:
                ok = convert_charset(CHARSET_UTF8, pad + "\x81\x5F\xB1", CHARSET_SJIS) == pad + "\x5C\xEF\xBD\xB1";
                break;
            case 8:
                // U+B620 has no EUC-KR code and comes out as a decimal reference (0xB620 is
                // 46624), while U+AC00 becomes B0A1.
                ok = utf8_to_euc_kr(pad + "\xEB\x98\xA0\xEA\xB0\x80") == pad + "&#46624;\xB0\xA1";
                break;
            case 9:
                ok = naked_unicode_convert("\\uB620" + pad, 1, false, "\\u", "") == "\x8C\x63" + pad;
                break;
            }
            const ReverseTables& r = reverse_tables();
            // Read in each thread right after its conversion, so a table published before it was
            // completely filled would show up here as a wrong cell.
            ok = ok && r.cp949[0xAC00] == 0xB0A1 && r.cp949[0xD7A3] == 0xC652 && r.big5[0xFFFD] == 0xA2CE &&
                 r.jis0208[0x3000] == 0x2121 && r.sjis[0xFF71] == 0xB1;
            // Threads only count failures, and the main thread makes the assertion once all have
            // ended.
            if (!ok) ++failures;
        });
    }
    {
        // The flag is changed under the mutex so that the change cannot fall between a thread's
        // test of it and its going to sleep, which would lose the wakeup.
        std::lock_guard<std::mutex> lock(m);
        go = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Later calls find the very same tables.
    EXPECT_EQ(&reverse_tables(), &reverse_tables());
}

// Looks up single entries of the derived tables, where 0 means no code. The jis0208 table holds
// row and column while the sjis table holds finished bytes, so U+3000 is 0x2121 in one and 0x8140
// in the other. Half-width katakana are stored as values below 0x100.
TEST(ReverseTables, TellingCellsAndDuplicates)
{
    const ReverseTables& r = reverse_tables();
    struct Case {
        const std::uint16_t* table;
        unsigned u, code;
    } cases[] = {
        {r.cp949, 0xAC00, 0xB0A1},
        {r.cp949, 0xAC02, 0x8141},
        {r.cp949, 0x4F3D, 0xCAA1},
        {r.cp949, 0x20AC, 0},
        {r.cp949, 0x00AE, 0},
        {r.cp949, 0x3000, 0xA1A1},
        {r.jis0208, 0x3000, 0x2121},
        {r.jis0208, 0x005C, 0x2140},
        {r.jis0208, 0xFF3C, 0},
        // Big5 repeats: the later code in the walk wins.
        {r.big5, 0xFFFD, 0xA2CE},
        {r.big5, 0xFF0A, 0xC6E6},
        {r.big5, 0x3003, 0xC6DE},
        {r.big5, 0x4EDD, 0xC969},
        {r.sjis, 0x005C, 0},
        {r.sjis, 0x3000, 0x8140},
        {r.sjis, 0xFF61, 0xA1},
        {r.sjis, 0xFF9F, 0xDF},
        {r.sjis, 0x7199, 0xEAA4},
    };
    for (const Case& c : cases) EXPECT_EQ(c.table[c.u], c.code) << std::hex << "U+" << c.u;
}

// The counts of filled cells catch a table that was cut short, shifted or regenerated with other
// data. The Hanja table is full, 52 * 94 = 4888, while the other three have empty cells.
TEST(ForwardTables, CellCountsAndEmptyRanges)
{
    auto count = [](const std::uint16_t* t, std::size_t n) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) k += t[i] != 0;
        return k;
    };
    EXPECT_EQ(count(uhc_table, 72 * 178), 12158u);
    EXPECT_EQ(count(hanja_table, 52 * 94), 4888u);
    EXPECT_EQ(count(jis0208_table, 84 * 94), 6879u);
    EXPECT_EQ(count(big5_table, 89 * 157), 13731u);
    // Every code of each table goes to UTF-8 and comes back as itself, except
    // the Big5 cells that repeat a character.
    const ReverseTables& r = reverse_tables();
    int big5_repeats = 0;
    for (unsigned lead = 0xA1; lead <= 0xF9; ++lead) {
        for (unsigned t = 0x40; t <= 0xFE; ++t) {
            // Trails 0x7F to 0xA0 do not exist in Big5 and have no column, so they must be skipped
            // before the index is computed.
            if (t > 0x7E && t < 0xA1) continue;
            std::uint16_t u = big5_table[(lead - 0xA1) * 157 + big5_column(t)];
            if (!u) continue;
            std::string code = bytes({int(lead), int(t)});
            // An ASSERT rather than an EXPECT, so that one systematic error stops the test instead
            // of printing thousands of failures.
            ASSERT_EQ(convert_charset(CHARSET_UTF8, code, CHARSET_BIG5), utf8(u));
            // The reverse table keeps one code for each character, so every other cell with that
            // character counts as a repeat: seven cells of U+FFFD add six.
            if (r.big5[u] != (lead << 8 | t)) ++big5_repeats;
        }
    }
    // U+FFFD seven times, U+FF0A, U+3003 and U+4EDD twice each.
    EXPECT_EQ(big5_repeats, 6 + 1 + 1 + 1);
}

// Checks chosen codes through the whole path to UTF-8, among them the first and last Hanja codes,
// CAA1 and FDFE. A question mark is expected where the pair is well formed but its cell is empty:
// A2E6 gives one mark for both bytes, not two.
TEST(ForwardTables, TellingCellsThroughTheConverter)
{
    struct Case {
        Charset charset;
        std::string code;
        unsigned u;
    } cases[] = {
        {CHARSET_CP949, "\x81\x41", 0xAC02}, {CHARSET_CP949, "\xA1\xA1", 0x3000}, {CHARSET_CP949, "\xA4\xD4", 0x3164},
        {CHARSET_CP949, "\xB0\xA1", 0xAC00}, {CHARSET_CP949, "\xC6\x52", 0xD7A3}, {CHARSET_CP949, "\xC8\xFE", 0xD79D},
        {CHARSET_CP949, "\xA2\xE6", '?'},    {CHARSET_CP949, "\xA2\xE7", '?'},    {CHARSET_CP949, "\xC6\x53", '?'},
        {CHARSET_CP949, "\xCA\xA1", 0x4F3D}, {CHARSET_CP949, "\xFD\xFE", 0x8A70}, {CHARSET_SJIS, "\x81\x5F", 0x005C},
        {CHARSET_SJIS, "\x81\x60", 0x301C},  {CHARSET_SJIS, "\x81\x61", 0x2016},  {CHARSET_SJIS, "\x81\x7C", 0x2212},
        {CHARSET_SJIS, "\x81\x91", 0x00A2},  {CHARSET_SJIS, "\x81\x92", 0x00A3},  {CHARSET_SJIS, "\x81\xCA", 0x00AC},
        {CHARSET_BIG5, "\xA1\x5A", 0xFFFD},  {CHARSET_BIG5, "\xA1\xC3", 0xFFFD},  {CHARSET_BIG5, "\xA1\x45", 0x2022},
        {CHARSET_BIG5, "\xA1\x4E", 0xFF64},  {CHARSET_BIG5, "\xA2\x42", 0xFF3C},  {CHARSET_BIG5, "\xA2\x44", 0x00A5},
        {CHARSET_BIG5, "\xA3\xE1", '?'},     {CHARSET_BIG5, "\xF9\xD6", '?'},     {CHARSET_BIG5, "\xC6\xA1", 0x2460},
        {CHARSET_BIG5, "\xC6\xE7", 0x3041},  {CHARSET_BIG5, "\xC7\x7E", 0x30A4},  {CHARSET_BIG5, "\xC8\x75", 0x044F},
        {CHARSET_BIG5, "\xC8\x76", '?'},     {CHARSET_BIG5, "\xC6\xB5", '?'},
    };
    // The charset and the expected character are printed on failure because the compared strings
    // are raw UTF-8 bytes.
    for (const Case& c : cases)
        EXPECT_EQ(convert_charset(CHARSET_UTF8, c.code, c.charset), utf8(c.u)) << c.charset << " " << std::hex << c.u;
}

}  // namespace
