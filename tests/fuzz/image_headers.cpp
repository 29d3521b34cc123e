// What the first bytes of an image file tell before libgd sees it: the
// signature, and the sides a JPEG's first frame header or a PNG's IHDR
// chunk declares, read from a stream as a resize reads the file. The sides
// must be the ones the bytes hold: the JPEG's are found again by a walk
// over the bytes in memory (markers, fill bytes, segment lengths), the
// PNG's at their fixed place; a reader that reports sides the bytes do not
// hold, or misses them, is caught, and a read past the input by ASan.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <optional>
#include <string_view>

#include "fuzz_check.h"
#include "image/image.h"

namespace {

using velmar::image::Signature;
using velmar::image::Size;

unsigned be16(const unsigned char* p)
{
    return unsigned(p[0]) << 8 | p[1];
}
std::uint32_t be32(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The first frame header of a JPEG held in memory. The image begins with
// SOI; between segments a decoder skips stray bytes and FF fill bytes; RST
// markers, TEM and a stuffed FF 00 stand alone; SOF0-SOF15 but for DHT,
// JPG and DAC are frame headers, whose precision byte is followed by the
// height and the width; SOS, EOI or a second SOI first means no frame
// header; every other marker is followed by a length that counts itself.
std::optional<Size> jpeg_sides(const unsigned char* b, std::size_t n)
{
    if (n < 2 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    for (;;) {
        while (at < n && b[at] != 0xFF) ++at;
        while (at < n && b[at] == 0xFF) ++at;
        if (at >= n) return std::nullopt;
        const unsigned marker = b[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return std::nullopt;
        if (n - at < 2) return std::nullopt;
        const unsigned length = be16(b + at);
        if (length < 2) return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || n - at < 7) return std::nullopt;
            const Size s{be16(b + at + 5), be16(b + at + 3)};
            if (s.width == 0 || s.height == 0) return std::nullopt;
            return s;
        }
        if (n - at < length) return std::nullopt;
        at += length;
    }
}

std::optional<Size> png_sides(const unsigned char* b, std::size_t n)
{
    if (n < 24 || std::string_view(reinterpret_cast<const char*>(b), 8) != std::string_view("\x89PNG\r\n\x1a\n", 8))
        return std::nullopt;
    if (be32(b + 8) != 13 || std::string_view(reinterpret_cast<const char*>(b + 12), 4) != "IHDR") return std::nullopt;
    const std::uint32_t w = be32(b + 16), h = be32(b + 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
    return Size{w, h};
}

// The signature by its definition: the three first bytes, and for a PNG
// start the five after them.
Signature signature_of(std::string_view first3, std::string_view next5)
{
    if (first3 == "GIF") return Signature::Gif;
    if (first3 == std::string_view("\xFF\xD8\xFF", 3)) return Signature::Jpeg;
    if (first3 == std::string_view("\x89PN", 3)) {
        return next5 == std::string_view("G\r\n\x1a\n", 5) ? Signature::Png : Signature::PngCorrupted;
    }
    return Signature::Unknown;
}

template <class Reader> std::optional<Size> from_stream(const std::uint8_t* data, std::size_t size, Reader read)
{
    // fmemopen takes a writable buffer even to read; the reader gets its own
    // copy of exactly the input's size.
    std::unique_ptr<char[]> copy(new char[size]);
    std::memcpy(copy.get(), data, size);
    std::FILE* in = fmemopen(copy.get(), size, "rb");
    if (in == nullptr) fuzz::fail("fmemopen of %zu bytes failed", size);
    const std::optional<Size> sides = read(in);
    std::fclose(in);
    return sides;
}

void expect_sides(const char* what, std::optional<Size> got, std::optional<Size> want, std::string_view input)
{
    if (got.has_value() == want.has_value() && (!got || (got->width == want->width && got->height == want->height)))
        return;
    auto text = [](std::optional<Size> s) {
        return s ? std::to_string(s->width) + " x " + std::to_string(s->height) : std::string("none");
    };
    fuzz::fail("%s of %s: %s where the bytes hold %s", what, fuzz::shown(input).c_str(), text(got).c_str(),
               text(want).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes = fuzz::text_of(data, size);
    const std::string_view first3 = bytes.substr(0, 3);
    const std::string_view next5 = bytes.substr(first3.size(), 5);
    const Signature signature = velmar::image::classify_signature(first3, next5);
    if (signature != signature_of(first3, next5)) {
        fuzz::fail("classify_signature of %s: %d", fuzz::shown(bytes.substr(0, 8)).c_str(),
                   static_cast<int>(signature));
    }
    if (velmar::image::looks_like_png_start(first3) != (first3 == std::string_view("\x89PN", 3))) {
        fuzz::fail("looks_like_png_start of %s", fuzz::shown(first3).c_str());
    }
    if (size == 0) return 0;  // an empty stream holds nothing to read
    expect_sides("jpeg_dimensions", from_stream(data, size, velmar::image::jpeg_dimensions), jpeg_sides(data, size),
                 bytes);
    const std::optional<Size> png = from_stream(data, size, velmar::image::png_dimensions);
    expect_sides("png_dimensions", png, png_sides(data, size), bytes);
    if (png && signature != Signature::Png) fuzz::fail("PNG sides read from a file without the PNG signature");
    return 0;
}
