// Base64: the plain routine against known texts, its lines of 60
// characters, and every quick form of those lines held to them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base64.h"
#include "text_tools.h"

using namespace std::string_view_literals;
using namespace velmar::common;
using velmar::test::decode_base64;
using velmar::test::split;

namespace {

// The rows end on groups of one, two and three bytes, so "==", "=" and no padding each appear. The
// bytes fb ff bf give the six-bit values 62, 63, 62, 63, hence "+/+/". The sv suffix keeps the
// length of the data, so four NUL bytes encode as eight characters instead of ending the text at
// once.
TEST(Base64, PaddingAndAlphabet)
{
    struct Case {
        std::string_view data, expected;
    } const cases[] = {
        {""sv, ""sv},
        {"a"sv, "YQ=="sv},
        {"ab"sv, "YWI="sv},
        {"abc"sv, "YWJj"sv},
        {"foobar"sv, "Zm9vYmFy"sv},
        {"\xfb\xff\xbf"sv, "+/+/"sv},
        {"\0\0\0\0"sv, "AAAAAA=="sv},
        {"\xc7\xd1\xb1\xdb"sv, "x9Gx2w=="sv},
    };
    for (const Case& c : cases) EXPECT_EQ(base64_encode_buf(c.data), c.expected) << c.data;
}

// 1000 bytes make 333 full groups and one byte over, so 334 groups of 4 characters, 1336 in all.
// The last byte is 999 * 7 = 6993, which the cast cuts to 0x51, and that alone encodes as "UQ==".
TEST(Base64, LongInputHasNoLineBreaks)
{
    std::string data;
    for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7));
    const std::string out = base64_encode_buf(data);
    EXPECT_EQ(out.size(), 1336u);
    EXPECT_EQ(out.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 4), "UQ==");  // php: base64_encode of the same bytes
}

TEST(Base64Lines, SixtyCharactersALine)
{
    struct Case {
        size_t bytes;
        std::vector<size_t> lines;  // lengths of the lines a CR LF ends
        size_t last;                // length of a last line without CR LF
    } const cases[] = {
        {0, {}, 0},
        {45, {}, 60},       // 60 characters: one line, no CR LF
        {46, {60}, 4},      // 64: 60, CR LF, 4
        {90, {60, 60}, 0},  // 120: both lines end in CR LF
        {1000, std::vector<size_t>(22, 60), 16},
    };
    for (const Case& c : cases) {
        std::string data;
        for (size_t i = 0; i < c.bytes; ++i) data.push_back(static_cast<char>(i * 31 + 7));
        const std::string out = base64_lines(data);
        std::vector<std::string> parts = split(out, "\r\n");
        // Splitting gives one part more than there are CR LF pairs, so for 90 bytes the last part
        // is empty. The assertion must stop the test on a wrong count, since the loop below
        // indexes parts by the expected lines.
        ASSERT_EQ(parts.size(), c.lines.size() + 1) << c.bytes;
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(parts[i].size(), c.lines[i]);
        EXPECT_EQ(parts.back().size(), c.last) << c.bytes;
        EXPECT_EQ(decode_base64(out), data);
    }
}

TEST(Base64Lines, QuickWritersAgreeWithThePlainRule)
{
    using Writer = std::function<size_t(std::string_view, char*)>;
    std::vector<std::pair<const char*, Writer>> writers = {
        {"quickest", [](std::string_view d, char* o) { return write_base64_lines(d, o); }}};
    for (auto [name, form] : {std::pair{"portable", Base64Form::portable}, std::pair{"avx2", Base64Form::avx2},
                              std::pair{"avx512_vbmi", Base64Form::avx512_vbmi}}) {
        // Running a form whose instructions the processor lacks would kill the whole test program,
        // so such a form is left out with a note.
        if (!base64_form_runs(form)) {
            std::printf("base64 form %s does not run on this processor\n", name);
            continue;
        }
        // The init-capture copies the form into the lambda, which is called after this loop's
        // variables are gone.
        writers.emplace_back(name,
                             [form = form](std::string_view d, char* o) { return write_base64_lines(d, o, form); });
    }
    for (const auto& [form, writer] : writers) {
        SCOPED_TRACE(form);
        std::string data;
        unsigned seed = 12345;
        for (size_t n = 0; n < 400; ++n) {
            const std::string expected = base64_lines(data);
            // Eight '#' follow the computed size. That character is neither in the alphabet nor
            // part of CR LF, so a write beyond the size shows up.
            std::string out(base64_lines_size(n) + 8, '#');
            const size_t written = writer(data, out.data());
            ASSERT_EQ(written, expected.size()) << n;
            EXPECT_EQ(out.substr(0, written), expected) << n;
            EXPECT_EQ(out.substr(written), std::string(8, '#')) << "wrote past its size at " << n;
            seed = seed * 1103515245 + 12345;
            // The text grows by one byte per round, so it holds exactly n bytes at the top of the
            // loop.
            data.push_back(static_cast<char>(seed >> 16));
        }
        // Every byte value in every position of a group, and a text that
        // ends at the end of its allocation.
        for (size_t n : {size_t(256 * 3), size_t(100 * 1024 + 7)}) {
            std::unique_ptr<char[]> bytes(new char[n]);
            for (size_t k = 0; k < n; ++k) {
                seed = seed * 1103515245 + 12345;
                // With 768 bytes, k / 3 runs from 0 to 255 in the first position, its complement
                // in the second, and k cut to a byte takes 256 different values in the third. The
                // group at k = 3 is 1, 254, 5.
                bytes[k] = static_cast<char>(n == 768 ? (k % 3 == 0   ? k / 3
                                                         : k % 3 == 1 ? 255 - k / 3
                                                                      : k)
                                                      : seed >> 16);
            }
            const std::string_view view(bytes.get(), n);
            std::string out(base64_lines_size(n), '\0');
            EXPECT_EQ(writer(view, out.data()), out.size());
            EXPECT_EQ(out, base64_lines(view)) << n;
        }
    }
}

}  // namespace
