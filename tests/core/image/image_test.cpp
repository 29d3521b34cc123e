/*
 * Tests the image resizing code in two layers: first the separate rules (output kind, signatures,
 * target size, header readers, copy bound), then the whole imgresize call. The rule tests build
 * JPEG and PNG headers byte by byte in memory. The whole-call tests go through a Job, which pairs
 * a Request with scratch folders, a CallContext that gathers warnings, and a RecordingHost that
 * keeps the headers and body it is given and answers remote fetches. Sample pictures are made with
 * libgd at run time, so no image files are needed on disk. A request ends in one of three ways:
 * true, false with a warning in the context, or a thrown Fatal.
 */
#include "image/image.h"

#include "common/strings.h"

#include <gtest/gtest.h>
#include <gd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using velmar::CallContext;
using velmar::Fatal;
using namespace velmar::image;

// Only the exact words gif and png, in any letter case, choose those kinds. Anything else falls
// back to JPEG, including an empty type and names with a space before or after them.
TEST(ImageRules, OutputKindByLetterCaseFreeName)
{
    EXPECT_EQ(output_kind("gif"), Kind::Gif);
    EXPECT_EQ(output_kind("GiF"), Kind::Gif);
    EXPECT_EQ(output_kind("PNG"), Kind::Png);
    for (const char* other : {"", "jpg", "jpeg", "JPEG", "pngx", " png", "gif ", "webp"})
        EXPECT_EQ(output_kind(other), Kind::Jpeg) << other;
}

// The handler takes a source for a remote one by the shared rule.
TEST(ImageRules, HttpUrlsInAnyLetterCase)
{
    using velmar::common::is_http_url;
    for (const char* url : {"http://a/b.jpg", "HTTP://a", "hTtP://"}) EXPECT_TRUE(is_http_url(url)) << url;
    // A single slash, https and a leading space all fail, so such a source is not taken for a
    // remote one.
    for (const char* other : {"", "http:/", "http:a", "https://a", "ftp://a", " http://a", "/http://a"})
        EXPECT_FALSE(is_http_url(other)) << other;
}

// The first argument holds the three leading bytes and the second the bytes that follow. Three
// bytes settle GIF and JPEG, while PNG needs all eight: once the first three match, a wrong or
// absent rest means PngCorrupted, not Unknown.
TEST(ImageRules, SignaturesInTheirOrder)
{
    using std::string_view;
    EXPECT_EQ(classify_signature("GIF", ""), Signature::Gif);
    EXPECT_EQ(classify_signature(string_view("\xff\xd8\xff", 3), ""), Signature::Jpeg);
    EXPECT_EQ(classify_signature(string_view("\x89PN", 3), string_view("G\r\n\x1a\n", 5)), Signature::Png);
    // The carriage return is gone from the rest of the signature, as happens when a PNG passes
    // through a line-ending conversion.
    EXPECT_EQ(classify_signature(string_view("\x89PN", 3), string_view("G\n\x1a\n", 4)), Signature::PngCorrupted);
    EXPECT_EQ(classify_signature(string_view("\x89PN", 3), ""), Signature::PngCorrupted);
    // The lengths are given explicitly because one of these values contains a zero byte, at which
    // a plain C string would end.
    for (string_view other : {string_view("gif"), string_view("\xff\xd8", 2), string_view("\xff", 1),
                              string_view("\xff\xd8\x00", 3), string_view("<ht")})
        EXPECT_EQ(classify_signature(other, ""), Signature::Unknown);
}

TEST(ImageRules, SizeTable)
{
    // With one side given, the other is scaled by the source's proportions and truncated: 400 x
    // 300 at width 200 gives 300 * 200 / 400 = 150. The result is raised to 1 if it truncates to
    // 0, and held at INT64_MAX if it would overflow.
    struct Case {
        int64_t sx, sy, width, height, want_w, want_h;
    } cases[] = {
        {400, 300, 0, 0, 50, 50},    // neither side: 50 x 50 whatever the proportions
        {10, 5000, -3, -1, 50, 50},  // sides below 1 are not given
        {400, 300, 200, 0, 200, 150},
        {400, 300, 0, 150, 200, 150},
        {400, 300, 123, 456, 123, 456},  // both: the proportions are not kept
        {3, 7, 2, 0, 2, 4},              // 7*2/3 = 4.67: truncated
        {1000, 3, 10, 0, 10, 1},         // 3*10/1000 = 0: at least 1
        {3, 1000, 0, 10, 1, 10},
        {1, 65500, 16384, 0, 16384, int64_t(65500) * 16384},  // no 32-bit wrap: refused later for its size
        {40, 16, INT64_MAX, 0, INT64_MAX, INT64_MAX / 40 * 16 + INT64_MAX % 40 * 16 / 40},  // no 64-bit wrap
        {40, 16, 0, INT64_MAX, INT64_MAX, INT64_MAX},  // held at the largest integer
    };
    for (const Case& c : cases) {
        const Size s = target_size(c.sx, c.sy, c.width, c.height);
        EXPECT_EQ(s.width, c.want_w) << c.sx << "x" << c.sy << " " << c.width << "," << c.height;
        EXPECT_EQ(s.height, c.want_h) << c.sx << "x" << c.sy << " " << c.width << "," << c.height;
    }
}

// Runs a dimension reader over bytes held in memory.
std::optional<Size> dims(const std::string& bytes, bool png)
{
    // The stream is opened for reading only, so the const_cast never leads to a write into the
    // string. It reads the caller's bytes in place and is closed before they can go away.
    std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    std::optional<Size> s = png ? png_dimensions(f) : jpeg_dimensions(f);
    std::fclose(f);
    return s;
}

// Builds one JPEG frame segment for the given marker. The declared length of 15 counts its own 2
// bytes, 1 for the precision, 2 for each side and the 8 filler bytes, so a reader that skips by
// length lands exactly on the next segment.
std::string frame(unsigned char marker, unsigned width, unsigned height)
{
    std::string s = "\xff";
    s += static_cast<char>(marker);
    s += std::string("\x00\x0f\x08", 3);  // length 15, 8-bit samples
    // JPEG stores the height before the width, both high byte first. The parameters come the other
    // way round, so swapping these lines would exchange the sides in each expectation.
    s += static_cast<char>(height >> 8);
    s += static_cast<char>(height & 0xff);
    s += static_cast<char>(width >> 8);
    s += static_cast<char>(width & 0xff);
    s += std::string(8, '\x01');
    return s;
}

// Explicit lengths keep the zero bytes inside these segments. Their declared lengths match their
// contents: APP0 has 16 = 2 + 5 + 9, and the DHT segment has 5 = 2 + 3.
const std::string kSoi("\xff\xd8", 2);
const std::string kApp0 = std::string("\xff\xe0\x00\x10", 4) + std::string("JFIF\0", 5) + std::string(9, '\0');
const std::string kDht = std::string("\xff\xc4\x00\x05", 4) + std::string(3, '\x02');

TEST(ImageHeaders, JpegFrameHeaderAsADecoderFindsIt)
{
    // The expected pair is width, then height; nullopt means that the reader must give no size.
    // For the 0xcc case, the first 4 bytes of a frame plus 13 fillers make up the declared 15, so
    // the segment is skipped whole. The frame cut to 7 bytes ends after the height, just before
    // the width.
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::pair<int, int>> want;
    } cases[] = {
        {"baseline after APP0", kSoi + kApp0 + frame(0xc0, 640, 480), {{640, 480}}},
        {"progressive after a table", kSoi + kApp0 + kDht + frame(0xc2, 3, 65535), {{3, 65535}}},
        {"DHT, JPG and DAC are not frames",
         kSoi + kDht + frame(0xcc, 9, 9).substr(0, 4) + std::string(13, '\x01') + frame(0xc1, 7, 8),
         {{7, 8}}},
        {"fill bytes before a marker", kSoi + std::string("\xff\xff\xff", 3) + frame(0xc0, 5, 6), {{5, 6}}},
        {"stray bytes before a marker", kSoi + "junk" + frame(0xc0, 5, 6), {{5, 6}}},
        {"restart marker standing alone", kSoi + std::string("\xff\xd3", 2) + frame(0xc0, 5, 6), {{5, 6}}},
        {"scan before any frame", kSoi + std::string("\xff\xda\x00\x08", 4) + std::string(6, '\0') + frame(0xc0, 5, 6),
         std::nullopt},
        {"end of image first", kSoi + std::string("\xff\xd9", 2) + frame(0xc0, 5, 6), std::nullopt},
        {"second start of image", kSoi + kSoi + frame(0xc0, 5, 6), std::nullopt},
        {"height zero (DNL)", kSoi + frame(0xc0, 5, 0), std::nullopt},
        {"width zero", kSoi + frame(0xc0, 0, 5), std::nullopt},
        {"cut inside the frame header", kSoi + frame(0xc0, 5, 6).substr(0, 7), std::nullopt},
        {"segment longer than the file", kSoi + std::string("\xff\xe1\xff\xff", 4) + "abc", std::nullopt},
        {"length below two", kSoi + std::string("\xff\xe1\x00\x01", 4) + frame(0xc0, 5, 6), std::nullopt},
        {"no start of image", frame(0xc0, 5, 6), std::nullopt},
        {"nothing after the start", kSoi, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Size> got = dims(c.bytes, false);
        // Must be an ASSERT: after a mismatch, the code below could read a want that holds no
        // value.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got->width, c.want->first) << c.what;
            EXPECT_EQ(got->height, c.want->second) << c.what;
        }
    }
}

// Builds a PNG up to the end of the IHDR data, without its checksum: 8 signature bytes, 4 of
// length, 4 of type, 4 for each side and 5 zeros.
std::string png_head(uint32_t length, const char* type, uint32_t w, uint32_t h)
{
    // Writes the number high byte first, as PNG does; each cast keeps just the low 8 bits of the
    // shifted value.
    auto be = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    return std::string("\x89PNG\r\n\x1a\n", 8) + be(length) + type + be(w) + be(h) + std::string(5, '\0');
}

TEST(ImageHeaders, PngSidesFromIhdr)
{
    EXPECT_EQ(dims(png_head(13, "IHDR", 30000, 20000), true)->width, 30000);
    EXPECT_EQ(dims(png_head(13, "IHDR", 30000, 20000), true)->height, 20000);
    EXPECT_FALSE(dims(png_head(13, "IHDR", 0, 5), true));
    // PNG limits a side to 2^31 - 1, so 0x80000000 is the first value refused.
    EXPECT_FALSE(dims(png_head(13, "IHDR", 5, 0x80000000u), true));
    EXPECT_FALSE(dims(png_head(12, "IHDR", 5, 5), true));
    EXPECT_FALSE(dims(png_head(13, "IDAT", 5, 5), true));
    // The height ends at byte 24 (8 + 4 + 4 + 4 + 4), so 23 bytes cut off its last byte.
    EXPECT_FALSE(dims(png_head(13, "IHDR", 5, 5).substr(0, 23), true));
}

// ---- the whole call, with a host that records what it is asked --------------

class Dir {
public:
    Dir()
    {
        // This must be a writable array, since mkdtemp puts the final name in place of the X
        // characters.
        char name[] = "/tmp/velmar-image-core-XXXXXX";
        path_ = mkdtemp(name);
    }
    // Removes the folder with whatever is still in it, so a test that wants to prove imgresize
    // cleaned up has to check entries() before this runs.
    ~Dir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    size_t entries() const
    {
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(path_), std::filesystem::directory_iterator()));
    }

private:
    std::string path_;
};

// Stands in for the server. Headers and body are kept in the order they arrive, and fetch lets
// each test decide what a remote copy does.
struct RecordingHost : Host {
    std::vector<std::string> headers;
    std::string body;
    size_t largest_block = 0;
    // Has to be set before a remote request, as calling an empty std::function throws; Job puts in
    // one that fails.
    std::function<RemoteCopy(std::string_view, const std::string&, uint64_t)> fetch;
    void add_header(std::string_view line) override { headers.emplace_back(line); }
    void write(std::string_view block) override
    {
        body += block;
        largest_block = std::max(largest_block, block.size());
    }
    // Runs the work at once on the calling thread, so anything it does is finished when this
    // returns.
    void library(void (*work)(void*), void* data) override { work(data); }
    RemoteCopy fetch_to_file(std::string_view url, const std::string& name, uint64_t max_bytes) override
    {
        return fetch(url, name, max_bytes);
    }
};

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A 64 x 48 JPEG made with libgd.
std::string sample_jpeg()
{
    gdImagePtr im = gdImageCreateTrueColor(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) gdImageSetPixel(im, x, y, gdTrueColor(x * 4, y * 5, (x ^ y) * 4));
    int size = 0;
    // libgd allocates this buffer and it must go back through gdFree, which is why the bytes are
    // copied into a string first.
    void* data = gdImageJpegPtr(im, &size, 90);
    std::string bytes(static_cast<const char*>(data), static_cast<size_t>(size));
    gdFree(data);
    gdImageDestroy(im);
    return bytes;
}

// Everything one call needs, with separate folders for the call's temporary files and for the
// test's own sources and outputs. That separation lets a test demand that temp is empty afterwards
// while its files remain.
struct Job {
    Dir temp, files;
    RecordingHost host;
    CallContext ctx;
    Request rq;
    Job()
    {
        rq.temp_dir = temp.path();
        // 128 MB by default. Tests that need a tighter limit or none at all override it.
        rq.memory_limit = 128u << 20;
        host.fetch = [](std::string_view, const std::string&, uint64_t) { return RemoteCopy::failed; };
    }
};

// No output path is set, so the image goes to the client through the host instead of to a file.
TEST(ImageResize, ClientGetsTheThreeHeadersAndTheImageInBlocks)
{
    Job job;
    write_all(job.files.file("a.jpg"), sample_jpeg());
    job.rq.source = "a.jpg";
    job.rq.source_path = job.files.file("a.jpg");
    job.rq.type = "Png";
    // Only the width is given, so the height follows from the 64 x 48 source: 48 * 640 / 64 = 480.
    job.rq.width = 640;
    ASSERT_TRUE(imgresize(job.rq, job.host, job.ctx));
    ASSERT_EQ(job.host.headers.size(), 3u);
    EXPECT_EQ(job.host.headers[0], "Content-type: image/png");
    EXPECT_EQ(job.host.headers[1], "Content-Disposition: inline; filename=resize_img.png");
    EXPECT_EQ(job.host.headers[2], "Content-Length: " + std::to_string(job.host.body.size()));
    EXPECT_GT(job.host.body.size(), 4096u);  // several blocks
    EXPECT_EQ(job.host.largest_block, 4096u);
    gdImagePtr back = gdImageCreateFromPngPtr(static_cast<int>(job.host.body.size()), job.host.body.data());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(gdImageSX(back), 640);
    EXPECT_EQ(gdImageSY(back), 480);
    gdImageDestroy(back);
    // Nothing may stay behind in the temporary folder once the image has been sent.
    EXPECT_EQ(job.temp.entries(), 0u);
    EXPECT_TRUE(job.ctx.warnings.empty());
}

TEST(ImageResize, GifTypeEndsTheCallBeforeTheOutputIsOpened)
{
    Job job;
    const std::string jpeg = sample_jpeg();
    write_all(job.files.file("a.jpg"), jpeg);
    job.rq.source = "a.jpg";
    job.rq.source_path = job.files.file("a.jpg");
    job.rq.type = "GIF";
    // Opening the output for writing would empty the source, so the unchanged bytes checked below
    // prove that the type is refused first.
    job.rq.output = job.files.file("a.jpg");  // the source itself
    try {
        imgresize(job.rq, job.host, job.ctx);
        FAIL() << "no fatal error";
    } catch (const Fatal& e) {
        EXPECT_STREQ(e.what(), "NO support GIF format in gd library");
    }
    EXPECT_EQ(read_all(job.files.file("a.jpg")), jpeg);
    EXPECT_TRUE(job.host.headers.empty());
}

// Each case gets a fresh Job and goes through the same remote request. The temporary copy must be
// gone whether imgresize returns or throws, so the cleanup cannot depend on reaching the end of
// the call.
TEST(ImageResize, RemoteCopyIsPrivateAndRemovedOnEveryPath)
{
    const std::string jpeg = sample_jpeg();
    struct Case {
        const char* what;
        std::string served;   // what the fetch writes
        RemoteCopy fetched;   // what it answers
        const char* fatal;    // the fatal error, or none
        const char* warning;  // the call's one warning, or none
    } cases[] = {
        {"a JPEG", jpeg, RemoteCopy::whole, nullptr, nullptr},
        {"an HTML page", "<html>no</html>", RemoteCopy::whole, "Enable original file is type of GIF,JPG,PNG", nullptr},
        {"a failed fetch", "", RemoteCopy::failed, "Can't open http://h/a.jpg in read mode", nullptr},
        {"a fetch cut after part of a JPEG", jpeg.substr(0, 100), RemoteCopy::failed,
         "Can't open http://h/a.jpg in read mode", nullptr},
        // A whole JPEG in the part copied does not save it: a copy that
        // stopped is never read.
        {"a copy stopped at the bound", jpeg, RemoteCopy::over_bound, "Can't open http://h/a.jpg in read mode",
         "Remote image http://h/a.jpg is larger than the 9437184 bytes any image within memory_limit can take; "
         "the copy stopped"},
    };
    for (const Case& c : cases) {
        Job job;
        // With a limit of 2 MB the bound is 9 MB, which is the 9437184 bytes named in the expected
        // warning.
        job.rq.memory_limit = 2u << 20;
        std::string fetched_name;
        // Captures by reference, which holds because imgresize calls it before returning, while
        // the case and the Job are still alive.
        job.host.fetch = [&](std::string_view url, const std::string& name, uint64_t max_bytes) {
            EXPECT_EQ(url, "http://h/a.jpg");
            EXPECT_EQ(max_bytes, remote_copy_bound(2u << 20));
            fetched_name = name;
            // The name is the call's own file, made already and empty.
            EXPECT_TRUE(std::filesystem::is_regular_file(name));
            EXPECT_EQ(std::filesystem::file_size(name), 0u);
            // A position of 0 from rfind means that the name starts with the temporary folder's
            // path.
            EXPECT_EQ(name.rfind(job.temp.path() + "/", 0), 0u);
            write_all(name, c.served);
            return c.fetched;
        };
        job.rq.source = "http://h/a.jpg";
        job.rq.remote = true;
        job.rq.width = 10;
        job.rq.output = job.files.file("out.jpg");
        if (c.fatal) {
            try {
                imgresize(job.rq, job.host, job.ctx);
                ADD_FAILURE() << c.what << ": no fatal error";
            } catch (const Fatal& e) {
                EXPECT_STREQ(e.what(), c.fatal) << c.what;
            }
        } else {
            EXPECT_TRUE(imgresize(job.rq, job.host, job.ctx)) << c.what;
            EXPECT_FALSE(read_all(job.files.file("out.jpg")).empty());
        }
        // Shows that the fetch really ran; otherwise the expectations inside the callback would
        // have been skipped without a failure.
        EXPECT_FALSE(fetched_name.empty()) << c.what;
        EXPECT_EQ(job.temp.entries(), 0u) << c.what;
        if (c.warning) {
            // Compares the whole list, so an extra warning fails the case as well as a wrong one.
            EXPECT_EQ(job.ctx.warnings, std::vector<std::string>{c.warning}) << c.what;
        } else {
            EXPECT_TRUE(job.ctx.warnings.empty()) << c.what;
        }
    }
}

TEST(ImageRules, RemoteCopyBoundFollowsMemoryLimit)
{
    // The bound must never refuse what the memory rule lets through: the
    // largest source within a limit has limit / 4 pixels, and a 16-bit RGBA
    // PNG of it stored without compression takes 8 bytes a pixel and a
    // filter byte a row.
    for (uint64_t limit : {uint64_t{1} << 20, uint64_t{2} << 20, uint64_t{128} << 20, uint64_t{8} << 30}) {
        const uint64_t pixels = limit / 4;
        // For 2 MB this is 524288 pixels * 9 + 4096 = 4722688 bytes, well under the 9437184
        // allowed. The 4096 leaves room for what surrounds the pixel data.
        EXPECT_GE(remote_copy_bound(limit), pixels * 9 + 4096) << limit;
        EXPECT_LE(remote_copy_bound(limit), limit * 4 + (1u << 20)) << limit;
    }
    EXPECT_EQ(remote_copy_bound(2u << 20), 9u << 20);
    EXPECT_EQ(remote_copy_bound(0), 0u);  // no memory_limit, no bound
    // Four times this limit does not fit in 64 bits. The bound is held at the largest value, as a
    // wrapped one could be small and refuse ordinary images.
    EXPECT_EQ(remote_copy_bound(UINT64_MAX / 2), UINT64_MAX);
}

// One Job serves all three calls, so its warnings add up. The final count of 2 also shows that the
// successful call added none.
TEST(ImageResize, RefusedBeforeDecodingBySidesAndMemoryLimit)
{
    Job job;
    write_all(job.files.file("a.jpg"), sample_jpeg());
    job.rq.source = "a.jpg";
    job.rq.source_path = job.files.file("a.jpg");
    job.rq.output = job.files.file("out.jpg");

    // One pixel beyond the largest side. The height is 48 * 16385 / 64 = 12288.75, truncated to
    // the 12288 in the warning.
    job.rq.width = 16385;
    EXPECT_FALSE(imgresize(job.rq, job.host, job.ctx));
    job.rq.width = 16384;  // 16384 x 12288: 805 MB with the source, beyond 128 MB
    EXPECT_FALSE(imgresize(job.rq, job.host, job.ctx));
    job.rq.memory_limit = 0;  // no limit
    job.rq.width = 2000;
    EXPECT_TRUE(imgresize(job.rq, job.host, job.ctx));
    ASSERT_EQ(job.ctx.warnings.size(), 2u);
    EXPECT_EQ(job.ctx.warnings[0], "Target size 16385x12288 is beyond the largest side of 16384 pixels");
    EXPECT_EQ(job.ctx.warnings[1],
              "Source image of 64x48 pixels resized to 16384x12288 needs more memory than memory_limit allows");
}

// The same unusable folder has two outcomes: a remote source ends the call with a Fatal, while a
// local source sent to the client gives a warning and false.
TEST(ImageResize, TemporaryFolderThatCannotBeWritten)
{
    Job job;
    write_all(job.files.file("a.jpg"), sample_jpeg());
    job.rq.temp_dir = job.files.file("missing");

    // A remote copy needs the folder first: the script ends.
    job.rq.source = "http://h/a.jpg";
    job.rq.remote = true;
    try {
        imgresize(job.rq, job.host, job.ctx);
        ADD_FAILURE() << "no fatal error";
    } catch (const Fatal& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Can't create temp file " + job.files.file("missing") + "/imgresize-XXXXXX of remote file");
    }

    // The client's copy: the output cannot be opened, a warning and false.
    job.rq.remote = false;
    job.rq.source = "a.jpg";
    job.rq.source_path = job.files.file("a.jpg");
    EXPECT_FALSE(imgresize(job.rq, job.host, job.ctx));
    ASSERT_EQ(job.ctx.warnings.size(), 1u);
    EXPECT_EQ(job.ctx.warnings[0], "imgresize_lib: unable to open temporary file");
    // No header may go out before the temporary output is open, or the client would be promised an
    // image that never comes.
    EXPECT_TRUE(job.host.headers.empty());
}

// A JPEG whose frame header declares 12-bit samples: its sides read well, and
// libgd's decoder refuses it with a message of its own.
std::string twelve_bit_jpeg()
{
    std::string jpeg = sample_jpeg();
    // Finds the baseline frame marker. The precision byte lies 4 further on, after 2 marker bytes
    // and 2 length bytes; changing it from 8 to 12 leaves the sides behind it readable.
    const size_t sof = jpeg.find("\xff\xc0");
    jpeg[sof + 4] = 12;
    return jpeg;
}

// Shared by the whole file, so a test clears it before installing the recorder.
std::vector<std::string> library_lines;
void record_library_message(int, const char* format, va_list args)
{
    // vsnprintf cuts a longer message at 511 characters and always ends it with a zero byte.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    library_lines.emplace_back(text);
}

TEST(ImageMessages, LibraryMessagesBecomeTheCallsWarningsAndOthersGoToTheFallback)
{
    Job job;
    write_all(job.files.file("12.jpg"), twelve_bit_jpeg());
    job.rq.source = "12.jpg";
    job.rq.source_path = job.files.file("12.jpg");
    library_lines.clear();
    set_library_fallback(record_library_message);
    EXPECT_FALSE(imgresize(job.rq, job.host, job.ctx));
    ASSERT_EQ(job.ctx.warnings.size(), 2u);
    // The decoder's own reason, without the line feed libgd ends it with.
    EXPECT_EQ(job.ctx.warnings[0],
              "gd-jpeg: JPEG library reports unrecoverable error: Unsupported JPEG data precision 12");
    EXPECT_EQ(job.ctx.warnings[1], "Can't decode 12.jpg as a JPEG image");
    // Empty because a message goes to the call's warnings or to the fallback, not to both.
    EXPECT_TRUE(library_lines.empty());

    // Once the call is over, libgd's messages are no longer the call's.
    const std::string bytes = twelve_bit_jpeg();
    // Calls libgd directly, outside imgresize, so the same refusal now reaches the fallback and
    // leaves the finished call's two warnings as they were.
    EXPECT_EQ(gdImageCreateFromJpegPtr(static_cast<int>(bytes.size()), const_cast<char*>(bytes.data())), nullptr);
    EXPECT_EQ(job.ctx.warnings.size(), 2u);
    ASSERT_EQ(library_lines.size(), 1u);
    EXPECT_NE(library_lines[0].find("Unsupported JPEG data precision 12"), std::string::npos);
    // Takes the recorder out again, so that later tests do not add to library_lines.
    set_library_fallback(nullptr);
}

// Threads of one server resize at once: each call gets its own messages and
// none of another's.
TEST(ImageMessages, EachThreadsCallKeepsItsOwnMessages)
{
    Dir files;
    write_all(files.file("12.jpg"), twelve_bit_jpeg());
    write_all(files.file("a.jpg"), sample_jpeg());
    constexpr int kRounds = 40;
    // One slot per thread. Each thread writes just its own element and the totals are read after
    // the joins, so no lock is needed.
    std::vector<size_t> warnings_seen(4, 0);
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it; the rest is captured
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Half the threads feed the decoder a file it refuses, half one it takes.
            const bool bad = t % 2 == 0;
            for (int i = 0; i < kRounds; ++i) {
                Job job;
                job.rq.source = bad ? "12.jpg" : "a.jpg";
                job.rq.source_path = files.file(bad ? "12.jpg" : "a.jpg");
                job.rq.output = job.temp.file("out.jpg");
                job.rq.width = 20;
                const bool ok = imgresize(job.rq, job.host, job.ctx);
                // A bad file must give false and a good one true, so equal values mean a wrong
                // result.
                if (ok == bad) ++wrong[t];
                warnings_seen[t] += job.ctx.warnings.size();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        // Each refused call leaves 2 warnings, so a bad thread ends with 2 * 40 = 80 and a good
        // one with 0. A message delivered to another thread's call would shift both totals.
        EXPECT_EQ(warnings_seen[t], t % 2 == 0 ? 2u * kRounds : 0u) << "thread " << t;
    }
}

// A picture whose alpha runs from opaque at the left to clear at the right,
// as a PNG libgd writes with its alpha channel.
std::string gradient_png(int w, int h)
{
    gdImagePtr im = gdImageCreateTrueColor(w, h);
    // With blending off, libgd stores each pixel's alpha as given instead of mixing the colour
    // into the black background. Saving alpha is a separate switch, without which the PNG would
    // lose it.
    gdImageAlphaBlending(im, 0);
    gdImageSaveAlpha(im, 1);
    // Alpha in libgd runs from 0, opaque, to 127, clear. At width 80, column 0 gets 0 and column
    // 79 gets 79 * 127 / 79 = 127. The width must be at least 2, or this divides by zero.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) gdImageSetPixel(im, x, y, gdTrueColorAlpha(200, 40, 10, x * 127 / (w - 1)));
    int size = 0;
    void* data = gdImagePngPtr(im, &size);
    std::string bytes(static_cast<const char*>(data), static_cast<size_t>(size));
    gdFree(data);
    gdImageDestroy(im);
    return bytes;
}

TEST(ImageTransparency, AlphaKeptInPngAndLaidOnWhiteInJpeg)
{
    Job job;
    write_all(job.files.file("g.png"), gradient_png(80, 20));
    job.rq.source = "g.png";
    job.rq.source_path = job.files.file("g.png");
    job.rq.width = 40;
    job.rq.output = job.files.file("out");

    job.rq.type = "png";
    ASSERT_TRUE(imgresize(job.rq, job.host, job.ctx));
    std::string bytes = read_all(job.files.file("out"));
    gdImagePtr png = gdImageCreateFromPngPtr(static_cast<int>(bytes.size()), bytes.data());
    ASSERT_NE(png, nullptr);
    ASSERT_EQ(gdImageSY(png), 10);
    const int left = gdImageGetTrueColorPixel(png, 0, 5), right = gdImageGetTrueColorPixel(png, 39, 5);
    // Halving the width makes column 0 cover source columns 0 and 1, with alpha 0 and 1, and
    // column 39 cover 78 and 79, with 125 and 127. The limits of 2 and 124 leave room for
    // rounding.
    EXPECT_LE(gdTrueColorGetAlpha(left), 2);
    EXPECT_GE(gdTrueColorGetAlpha(right), 124);
    EXPECT_EQ(gdTrueColorGetRed(right), 200);  // the colour under the alpha, not black
    gdImageDestroy(png);

    job.rq.type = "jpeg";
    ASSERT_TRUE(imgresize(job.rq, job.host, job.ctx));
    bytes = read_all(job.files.file("out"));
    gdImagePtr jpeg = gdImageCreateFromJpegPtr(static_cast<int>(bytes.size()), bytes.data());
    ASSERT_NE(jpeg, nullptr);
    const int clear = gdImageGetTrueColorPixel(jpeg, 39, 5), solid = gdImageGetTrueColorPixel(jpeg, 0, 5);
    // JPEG has no alpha, so the clear end must come out nearly white. The limits are loose because
    // JPEG is lossy: the opaque end has a green of 40 and may rise to 60.
    EXPECT_GE(gdTrueColorGetGreen(clear), 240);  // white shows through
    EXPECT_GE(gdTrueColorGetBlue(clear), 240);
    EXPECT_LE(gdTrueColorGetGreen(solid), 60);  // the colour where it is opaque
    gdImageDestroy(jpeg);
    EXPECT_TRUE(job.ctx.warnings.empty());
}

// Transparency is judged by the pixels, not by what the image could hold: a palette entry that is
// clear but unused does not count.
TEST(ImageTransparency, WhatCountsAsTransparent)
{
    gdImagePtr tc = gdImageCreateTrueColor(3, 2);
    EXPECT_FALSE(has_transparency(tc));
    gdImageAlphaBlending(tc, 0);
    // Position (2, 1) is the last one in a 3 x 2 image, so a scan that stops early would miss it.
    // An alpha of 1 is the smallest that is not opaque.
    gdImageSetPixel(tc, 2, 1, gdTrueColorAlpha(0, 0, 0, 1));  // the last pixel, barely
    EXPECT_TRUE(has_transparency(tc));
    gdImageDestroy(tc);

    gdImagePtr pal = gdImageCreate(3, 2);
    // The first colour allocated gets index 0, which a new palette image has in all its pixels, so
    // the picture starts out entirely in this opaque colour.
    const int a = gdImageColorAllocate(pal, 1, 2, 3);
    const int b = gdImageColorAllocate(pal, 4, 5, 6);
    gdImageColorTransparent(pal, b);  // an index no pixel uses
    EXPECT_FALSE(has_transparency(pal));
    gdImageSetPixel(pal, 2, 1, b);
    EXPECT_TRUE(has_transparency(pal));
    gdImageSetPixel(pal, 2, 1, a);
    EXPECT_FALSE(has_transparency(pal));
    // This entry is not the image's transparent index, so it shows that an entry's own alpha
    // counts too.
    const int c = gdImageColorAllocateAlpha(pal, 7, 8, 9, 64);  // a half-clear entry
    gdImageSetPixel(pal, 0, 0, c);
    EXPECT_TRUE(has_transparency(pal));
    gdImageDestroy(pal);
}

}  // namespace
