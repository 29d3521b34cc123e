// Resized copies of JPEG and PNG images, by libgd: the source kind by its
// signature, the target size, the limits checked before libgd allocates,
// and the delivery to a file or to the client.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/call.h"

struct gdImageStruct;  // libgd's image

namespace velmar::image {

enum class Kind { Gif, Jpeg, Png };

// The output kind named by the type argument: "gif" or "png" in any letter
// case, JPEG for anything else (the empty text included).
Kind output_kind(std::string_view type);

// What the first bytes of a source say about it.
enum class Signature { Gif, Jpeg, Png, PngCorrupted, Unknown };
// first3: what a read of three bytes gave (shorter when the file is);
// next5: the five bytes after them, asked for only when first3 begins like
// a PNG signature.
Signature classify_signature(std::string_view first3, std::string_view next5);
bool looks_like_png_start(std::string_view first3);

struct Size {
    int64_t width = 0;
    int64_t height = 0;
};

// The target for a source of sx x sy: a side counts as given when it is 1
// or more; a missing side keeps the proportions (product before quotient,
// truncated); neither gives 50 x 50. A computed side below 1 becomes 1.
Size target_size(int64_t sx, int64_t sy, int64_t width, int64_t height);

// The largest target side accepted: larger ones are refused before anything
// is allocated.
constexpr int64_t kMaxTargetSide = 16384;

// The width and height a JPEG (from its first frame header) or a PNG (from
// its IHDR chunk) declares, read from the stream's current position, which
// is the start of the file; nullopt when the header is not there or
// declares an empty image.
std::optional<Size> jpeg_dimensions(std::FILE* in);
std::optional<Size> png_dimensions(std::FILE* in);

// The bytes libgd takes for the decoded source and the target, four a pixel.
uint64_t pixel_bytes(Size source, Size target);

// The most bytes a remote copy may take before its reading stops, for a
// memory_limit of that many bytes (0: none, and no bound either, returned
// as 0). Derived from the refusal by memory: an image that may be resized
// within the limit has at most memory_limit / 4 pixels.
uint64_t remote_copy_bound(uint64_t memory_limit);

// How the copy of a remote source ended.
enum class RemoteCopy {
    whole,      // the document is in the file
    failed,     // reported already
    over_bound  // the document passed the bound given; the copy stopped (not reported)
};

// What the host does for a call. The core never calls the host itself.
class Host {
public:
    virtual ~Host() = default;
    // One response header line, added before any of the body.
    virtual void add_header(std::string_view line) = 0;
    // A block of the response body.
    virtual void write(std::string_view block) = 0;
    // Runs library work that may report into the host while it runs (libgd
    // hands its messages to whatever error routine the process set up).
    virtual void library(void (*work)(void*), void* data) = 0;
    // Copies a remote document into the file file_name, stopping once it
    // passes max_bytes (0: no bound).
    virtual RemoteCopy fetch_to_file(std::string_view url, const std::string& file_name, uint64_t max_bytes) = 0;
};

struct Request {
    std::string_view source;  // the first argument as given (messages)
    bool remote = false;      // an "http://" URL, fetched to a private copy
    std::string source_path;  // local sources: the resolved path
    std::string_view type;    // the output kind's name
    int64_t width = 0;        // as given; below 1 means not given
    int64_t height = 0;
    std::optional<std::string> output;  // resolved output file; none: the client
    std::string temp_dir;               // where private copies are made
    uint64_t memory_limit = 0;          // PHP's memory_limit in bytes; 0: none
};

// libgd reports through one routine for the whole process. Once a resize
// has run, that routine is this group's: a message met while a resize is at
// work on the same thread becomes one of the call's warnings; any other goes
// to the fallback (for PHP's gd extension, whose own routine it replaced),
// or to the standard error while none is set. level is libgd's (GD_ERROR
// and so on).
using LibraryFallback = void (*)(int level, const char* format, va_list args);
void set_library_fallback(LibraryFallback fallback);

// Whether a decoded image has a pixel that is not fully opaque: a true-colour
// pixel with alpha, or a palette entry that is transparent or has alpha.
bool has_transparency(const gdImageStruct* im);
// has_transparency_quick (transparency_quick.h) gives the same answer, and
// at once for a palette without a clear entry.

// The whole call: true once the image is delivered; false after a warning
// in ctx; throws velmar::Fatal for what ends the script.
bool imgresize(const Request& request, Host& host, CallContext& ctx);

}  // namespace velmar::image
