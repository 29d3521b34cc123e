// The rules of imgresize_lib that need no image library: kinds, signatures,
// the size table and the sides a header declares.
#include "image/image.h"

#include <array>
#include <cstdint>

#include "common/strings.h"

namespace velmar::image {

namespace {

using velmar::common::ascii_iequal;

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

}  // namespace

Kind output_kind(std::string_view type)
{
    if (ascii_iequal(type, "gif")) return Kind::Gif;
    if (ascii_iequal(type, "png")) return Kind::Png;
    return Kind::Jpeg;
}

bool looks_like_png_start(std::string_view first3)
{
    return first3 == kPngSignature.substr(0, 3);
}

Signature classify_signature(std::string_view first3, std::string_view next5)
{
    if (first3 == "GIF") return Signature::Gif;
    if (first3 == std::string_view("\xff\xd8\xff", 3)) return Signature::Jpeg;
    if (looks_like_png_start(first3)) {
        if (next5 == kPngSignature.substr(3)) return Signature::Png;
        return Signature::PngCorrupted;
    }
    return Signature::Unknown;
}

namespace {

// side * other / by for sides of 1 or more, held at the largest integer:
// a script may give any integer, and a product of two 64-bit sides needs
// twice the bits.
int64_t proportional(int64_t side, int64_t other, int64_t by)
{
    const __int128 q = static_cast<__int128>(side) * other / by;
    return q > INT64_MAX ? INT64_MAX : static_cast<int64_t>(q);
}

}  // namespace

Size target_size(int64_t sx, int64_t sy, int64_t width, int64_t height)
{
    const bool has_width = width >= 1;
    const bool has_height = height >= 1;
    Size size;
    if (!has_width && !has_height) {
        size = {50, 50};
    } else if (!has_width) {
        size = {proportional(sx, height, sy), height};
    } else if (!has_height) {
        size = {width, proportional(sy, width, sx)};
    } else {
        size = {width, height};
    }
    if (size.width < 1) size.width = 1;
    if (size.height < 1) size.height = 1;
    return size;
}

uint64_t pixel_bytes(Size source, Size target)
{
    return 4 * static_cast<uint64_t>(source.width) * static_cast<uint64_t>(source.height) +
           4 * static_cast<uint64_t>(target.width) * static_cast<uint64_t>(target.height);
}

uint64_t remote_copy_bound(uint64_t memory_limit)
{
    if (memory_limit == 0) return 0;
    // No encoding a decoder reads spends more than 16 bytes on a pixel: a
    // 16-bit RGBA PNG stores 8 before compression, a filter byte per row adds
    // at most one more, and the deflate and chunk framing a few bytes per
    // block; a JPEG's entropy-coded pixel takes less. So 16 bytes for each of
    // the memory_limit / 4 pixels, plus a mebibyte for headers and metadata
    // (profiles, thumbnails), is more than any image within the limit needs.
    constexpr uint64_t kMetadata = 1u << 20;
    if (memory_limit > (UINT64_MAX - kMetadata) / 4) return UINT64_MAX;
    return 4 * memory_limit + kMetadata;
}

namespace {

bool read_exact(std::FILE* in, unsigned char* out, size_t n)
{
    return std::fread(out, 1, n, in) == n;
}

unsigned be16(const unsigned char* p)
{
    return (unsigned(p[0]) << 8) | p[1];
}

uint32_t be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Start-of-frame markers: C0 to CF but for DHT (C4), JPG (C8) and DAC (CC).
bool is_frame_header(int marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Markers that stand alone, with no length after them: RST0-RST7 and TEM.
bool stands_alone(int marker)
{
    return (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01;
}

}  // namespace

// Walks the segments as a decoder reads them: bytes before a marker are
// skipped, fill bytes (FF FF ...) too, and the first frame header gives the
// sides. A scan before any frame header, the end of the image or of the
// file first, or a second start of image, and there is no image to read.
std::optional<Size> jpeg_dimensions(std::FILE* in)
{
    unsigned char soi[2];
    if (!read_exact(in, soi, 2) || soi[0] != 0xff || soi[1] != 0xd8) return std::nullopt;
    for (;;) {
        int c = std::getc(in);
        while (c != EOF && c != 0xff) c = std::getc(in);
        while (c == 0xff) c = std::getc(in);
        if (c == EOF) return std::nullopt;
        const int marker = c;
        if (marker == 0x00 || stands_alone(marker)) continue;
        if (marker == 0xd8 || marker == 0xd9 || marker == 0xda) return std::nullopt;
        unsigned char length_bytes[2];
        if (!read_exact(in, length_bytes, 2)) return std::nullopt;
        const unsigned length = be16(length_bytes);
        if (length < 2) return std::nullopt;
        if (is_frame_header(marker)) {
            unsigned char frame[5];  // precision, height, width
            if (length < 2 + 5 || !read_exact(in, frame, 5)) return std::nullopt;
            const Size size{be16(frame + 3), be16(frame + 1)};
            if (size.width == 0 || size.height == 0) return std::nullopt;
            return size;
        }
        if (std::fseek(in, static_cast<long>(length) - 2, SEEK_CUR) != 0) return std::nullopt;
    }
}

std::optional<Size> png_dimensions(std::FILE* in)
{
    unsigned char head[24];  // signature, IHDR length and type, width, height
    if (!read_exact(in, head, sizeof head)) return std::nullopt;
    if (std::string_view(reinterpret_cast<const char*>(head), 8) != kPngSignature) return std::nullopt;
    if (be32(head + 8) != 13 || std::string_view(reinterpret_cast<const char*>(head + 12), 4) != "IHDR")
        return std::nullopt;
    const uint32_t width = be32(head + 16);
    const uint32_t height = be32(head + 20);
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) return std::nullopt;
    return Size{width, height};
}

}  // namespace velmar::image
