// imgresize_lib's work, in its steps: fetch a remote source, sniff its
// kind, check its sides against the limits, decode, resample and encode
// with libgd, and deliver the result.
#include "image/image.h"
#include "image/transparency_quick.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

namespace velmar::image {

namespace {

constexpr char kUnknownKind[] = "Enable original file is type of GIF,JPG,PNG";
constexpr char kNoGif[] = "NO support GIF format in gd library";
// The output could not be opened; the name is the function the script called.
constexpr char kNoOutput[] = "imgresize_lib: unable to open temporary file";
constexpr size_t kBlock = 4096;
// The source's stream buffer. Its default is one block of the file system
// (4 KiB here), the size libgd's decoders ask for at a time, so that each of
// their reads is a system call of its own: two hundred for a photograph of
// 900 KB. With this size it takes fourteen, and the buffer still stays in
// the processor's cache while the decoder reads it.
constexpr size_t kStreamBuffer = 64 * 1024;

struct Image {
    gdImagePtr ptr = nullptr;
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() { reset(); }
    void reset()
    {
        if (ptr) gdImageDestroy(ptr);
        ptr = nullptr;
    }
};

struct File {
    std::FILE* ptr = nullptr;
    File() = default;
    explicit File(std::FILE* f) : ptr(f) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { close(); }
    // False when the close failed (a write the buffer held did not land).
    bool close()
    {
        if (!ptr) return true;
        const bool ok = std::fclose(ptr) == 0;
        ptr = nullptr;
        return ok;
    }
    // A larger buffer for a stream that was just opened and not yet read.
    // Where it cannot be had the stream keeps its own: the bytes read are
    // the same either way.
    void widen_buffer()
    {
        if (!ptr) return;
        buffer_.reset(new (std::nothrow) char[kStreamBuffer]);
        if (buffer_ && std::setvbuf(ptr, buffer_.get(), _IOFBF, kStreamBuffer) != 0) buffer_.reset();
    }

private:
    // Outlives the stream: close() runs before the members go.
    std::unique_ptr<char[]> buffer_;
};

// A private file under the temporary directory, made by mkstemp so that no
// other request and no local user can take or plant its name, and removed
// however the call ends (the guard unwinds a fatal error through here too).
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // The template the name is made from, for messages.
    static std::string name_template(const std::string& dir)
    {
        std::string t = dir;
        if (t.empty()) t = "/tmp";
        if (t.back() != '/') t += '/';
        return t + "imgresize-XXXXXX";
    }
    bool make(const std::string& dir)
    {
        std::string name = name_template(dir);
        const int fd = ::mkstemp(name.data());
        if (fd < 0) return false;
        fd_ = fd;
        path_ = std::move(name);
        return true;
    }
    const std::string& path() const { return path_; }
    // Hands the descriptor over (the file stays named until destruction).
    int release_fd() { return std::exchange(fd_, -1); }
    void close_fd()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // The name goes at once; the open descriptor keeps the file until closed.
    void unlink_now()
    {
        if (!path_.empty()) ::unlink(path_.c_str());
        path_.clear();
    }

private:
    std::string path_;
    int fd_ = -1;
};

// Runs f (which owns nothing with a destructor) as library work of the host.
template <class F> void in_library(Host& host, F&& f)
{
    host.library([](void* data) { (*static_cast<std::remove_reference_t<F>*>(data))(); }, &f);
}

std::atomic<LibraryFallback> library_fallback{nullptr};
// The call whose library work runs on this thread, if any: several requests
// resize at once in a threaded server, each with its own context.
thread_local CallContext* message_sink = nullptr;

// libgd's messages can be longer than any fixed buffer (a file name inside
// one): this much is plenty for a warning line.
constexpr size_t kMessageMax = 2048;

void on_library_message(int level, const char* format, va_list args)
{
    if (CallContext* ctx = message_sink) {
        char text[kMessageMax];
        const int n = std::vsnprintf(text, sizeof text, format, args);
        if (n < 0) return;
        std::string message(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1));
        // libgd ends most of its lines with a line feed; PHP's line adds its own.
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
        ctx->warn(std::move(message));
        return;
    }
    if (LibraryFallback fallback = library_fallback.load()) {
        fallback(level, format, args);
        return;
    }
    std::vfprintf(stderr, format, args);
}

// Installed on first use rather than at start-up: PHP's gd extension installs
// its own routine when it starts, before or after this module, and the last
// to install wins.
void route_library_messages()
{
    static std::once_flag once;
    std::call_once(once, [] { gdSetErrorMethod(on_library_message); });
}

class MessageScope {
public:
    explicit MessageScope(CallContext& ctx) : previous_(message_sink) { message_sink = &ctx; }
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;
    ~MessageScope() { message_sink = previous_; }

private:
    CallContext* previous_;
};

std::string size_text(Size s)
{
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

std::string cannot_decode(std::string_view source, Signature kind)
{
    return "Can't decode " + std::string(source) + (kind == Signature::Jpeg ? " as a JPEG image" : " as a PNG image");
}

std::string cannot_open_source(std::string_view source)
{
    return "Can't open " + std::string(source) + " in read mode";
}

// An anonymous file for the encoded image on its way to the client: named
// only between mkstemp and unlink.
std::FILE* anonymous_file(const std::string& dir)
{
    TempFile temp;
    if (!temp.make(dir)) return nullptr;
    temp.unlink_now();
    const int fd = temp.release_fd();
    std::FILE* f = ::fdopen(fd, "w+b");
    if (!f) ::close(fd);
    return f;
}

}  // namespace

void set_library_fallback(LibraryFallback fallback)
{
    library_fallback.store(fallback);
}

bool has_transparency(const gdImageStruct* im)
{
    const int w = gdImageSX(im), h = gdImageSY(im);
    if (gdImageTrueColor(im)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (gdTrueColorGetAlpha(im->tpixels[y][x]) != gdAlphaOpaque) return true;
        return false;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int p = im->pixels[y][x];
            if (p == im->transparent || im->alpha[p] != gdAlphaOpaque) return true;
        }
    return false;
}

namespace {

// The source's path: a local one as resolved, a remote one copied into the
// call's private file first. A copy that fails or passes the bound ends the
// script as a source that cannot be opened does.
std::string fetch_source(const Request& rq, Host& host, CallContext& ctx, TempFile& remote_copy)
{
    if (!rq.remote) return rq.source_path;
    if (!remote_copy.make(rq.temp_dir))
        throw Fatal("Can't create temp file " + TempFile::name_template(rq.temp_dir) + " of remote file");
    remote_copy.close_fd();
    // Without a bound a large document would fill the temporary folder before
    // its header could refuse it.
    const uint64_t bound = remote_copy_bound(rq.memory_limit);
    switch (host.fetch_to_file(rq.source, remote_copy.path(), bound)) {
    case RemoteCopy::whole:
        break;
    case RemoteCopy::over_bound:
        // The part copied goes at once rather than when the call ends.
        remote_copy.unlink_now();
        ctx.warn("Remote image " + std::string(rq.source) + " is larger than the " + std::to_string(bound) +
                 " bytes any image within memory_limit can take; the copy stopped");
        throw Fatal(cannot_open_source(rq.source));
    case RemoteCopy::failed:
        // A failed fetch leaves the private file empty: its own result tells.
        throw Fatal(cannot_open_source(rq.source));
    }
    return remote_copy.path();
}

// The source's kind by its first bytes: JPEG or PNG, or nothing after a
// warning; the other kinds end the script.
std::optional<Signature> sniff(std::FILE* in, CallContext& ctx)
{
    char first[3];
    const size_t got = std::fread(first, 1, sizeof first, in);
    if (got == 0) {
        ctx.warn("getimagesize: Read error!");
        return std::nullopt;
    }
    const std::string_view first3(first, got);
    char next[5];
    size_t got_next = 0;
    if (looks_like_png_start(first3)) got_next = std::fread(next, 1, sizeof next, in);
    const Signature kind = classify_signature(first3, std::string_view(next, got_next));
    switch (kind) {
    case Signature::PngCorrupted:
        ctx.warn("PNG file corrupted by ASCII conversion");
        return std::nullopt;
    case Signature::Unknown:
        throw Fatal(kUnknownKind);
    case Signature::Gif:
        throw Fatal(kNoGif);
    case Signature::Jpeg:
    case Signature::Png:
        break;
    }
    return kind;
}

struct Sides {
    Size declared;  // the source's, as its header declares them
    Size target;
};

// The sides the header declares decide, before libgd allocates anything,
// whether the work may go on: libgd's memory is not PHP's, so memory_limit
// would not stop it.
std::optional<Sides> check_limits(std::FILE* in, Signature kind, const Request& rq, CallContext& ctx)
{
    std::rewind(in);
    const std::optional<Size> declared = kind == Signature::Jpeg ? jpeg_dimensions(in) : png_dimensions(in);
    if (!declared) {
        ctx.warn(cannot_decode(rq.source, kind));
        return std::nullopt;
    }
    const Size target = target_size(declared->width, declared->height, rq.width, rq.height);
    if (target.width > kMaxTargetSide || target.height > kMaxTargetSide) {
        ctx.warn("Target size " + size_text(target) + " is beyond the largest side of " +
                 std::to_string(kMaxTargetSide) + " pixels");
        return std::nullopt;
    }
    if (rq.memory_limit && pixel_bytes(*declared, target) > rq.memory_limit) {
        ctx.warn("Source image of " + size_text(*declared) + " pixels resized to " + size_text(target) +
                 " needs more memory than memory_limit allows");
        return std::nullopt;
    }
    return Sides{*declared, target};
}

// Decodes the whole source into `source` and closes it; false after a
// warning when libgd could not, or decoded other sides than declared.
bool decode(Host& host, File& in, Signature kind, Size declared, std::string_view name, Image& source, CallContext& ctx)
{
    std::rewind(in.ptr);
    {
        std::FILE* f = in.ptr;
        gdImagePtr* out = &source.ptr;
        const bool jpeg = kind == Signature::Jpeg;
        in_library(host, [f, out, jpeg] { *out = jpeg ? gdImageCreateFromJpeg(f) : gdImageCreateFromPng(f); });
    }
    in.close();
    if (!source.ptr || gdImageSX(source.ptr) != declared.width || gdImageSY(source.ptr) != declared.height) {
        ctx.warn(cannot_decode(name, kind));
        return false;
    }
    return true;
}

// The target image drawn from the source; false after a warning when it
// could not be allocated.
bool resample(Host& host, const Image& source, Signature kind, Kind out_kind, Size target, Image& resized,
              CallContext& ctx)
{
    // A new true-colour image starts black and blends what is drawn on it,
    // and its PNG drops alpha: a transparent source would come out on black.
    // To PNG, the source's alpha is copied as it is and kept; to JPEG, which
    // has none, the source is laid on white. Opaque sources take the plain
    // job, whose bytes stay those of every earlier release.
    enum class Backdrop { Plain, KeepAlpha, White };
    Backdrop backdrop = Backdrop::Plain;
    if (kind == Signature::Png && has_transparency_quick(source.ptr))
        backdrop = out_kind == Kind::Png    ? Backdrop::KeepAlpha
                   : out_kind == Kind::Jpeg ? Backdrop::White
                                            : Backdrop::Plain;

    gdImagePtr* out = &resized.ptr;
    gdImagePtr src = source.ptr;
    const int w = static_cast<int>(target.width), h = static_cast<int>(target.height);
    in_library(host, [out, src, w, h, backdrop] {
        *out = gdImageCreateTrueColor(w, h);
        if (!*out) return;
        if (backdrop == Backdrop::KeepAlpha) {
            gdImageAlphaBlending(*out, 0);
            gdImageSaveAlpha(*out, 1);
        } else if (backdrop == Backdrop::White) {
            gdImageFilledRectangle(*out, 0, 0, w - 1, h - 1, gdTrueColor(255, 255, 255));
        }
        gdImageCopyResampled(*out, src, 0, 0, 0, 0, w, h, gdImageSX(src), gdImageSY(src));
    });
    if (!resized.ptr) {
        ctx.warn("Can't allocate an image of " + size_text(target) + " pixels");
        return false;
    }
    return true;
}

// Encodes the resized image to the named output file, or to the client
// with its three headers; false after a warning.
bool deliver(const Request& rq, Host& host, Image& resized, Kind out_kind, CallContext& ctx)
{
    // Refused before the output is opened, so that a named file (the source
    // itself, say) is left as it was.
    if (out_kind == Kind::Gif) throw Fatal(kNoGif);

    File out(rq.output ? std::fopen(rq.output->c_str(), "wb") : anonymous_file(rq.temp_dir));
    if (!out.ptr) {
        ctx.warn(kNoOutput);
        return false;
    }
    // The output keeps the stream's own buffer: libgd's writes come in
    // blocks of its size and each goes out at once, so that a full disk
    // stops the encoder with libgd's own message, as it always has, rather
    // than only at the flush.
    {
        std::FILE* f = out.ptr;
        gdImagePtr im = resized.ptr;
        const bool jpeg = out_kind == Kind::Jpeg;
        in_library(host, [f, im, jpeg] {
            if (jpeg) {
                gdImageJpeg(im, f, 80);
            } else {
                gdImagePng(im, f);
            }
        });
    }
    resized.reset();

    // A full disk shows only when the buffer is flushed or the file closed.
    const bool written = std::fflush(out.ptr) == 0 && !std::ferror(out.ptr);
    if (rq.output) {
        if (!out.close() || !written) {
            ctx.warn("Error writing the resized image to " + *rq.output);
            return false;
        }
        return true;
    }
    struct stat st;
    if (!written || ::fstat(::fileno(out.ptr), &st) != 0) {
        ctx.warn("Error writing the resized image to a temporary file");
        return false;
    }

    const bool png = out_kind == Kind::Png;
    host.add_header(png ? "Content-type: image/png" : "Content-type: image/jpeg");
    host.add_header(png ? "Content-Disposition: inline; filename=resize_img.png"
                        : "Content-Disposition: inline; filename=resize_img.jpg");
    host.add_header("Content-Length: " + std::to_string(static_cast<long long>(st.st_size)));

    std::rewind(out.ptr);
    char block[kBlock];
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof block, out.ptr);
        if (n == 0) break;
        host.write(std::string_view(block, n));
    }
    return true;
}

}  // namespace

bool imgresize(const Request& rq, Host& host, CallContext& ctx)
{
    const Kind out_kind = output_kind(rq.type);
    route_library_messages();
    const MessageScope messages(ctx);

    TempFile remote_copy;
    const std::string source_path = fetch_source(rq, host, ctx, remote_copy);
    File in(std::fopen(source_path.c_str(), "rb"));
    if (!in.ptr) throw Fatal(cannot_open_source(rq.source));
    in.widen_buffer();
    // A stream that has not been told where it is cannot know that a rewind
    // lands inside what it has read, and reads the head again; told here,
    // the signature, the header and the decoder's start all come from the
    // first read.
    std::rewind(in.ptr);

    const std::optional<Signature> kind = sniff(in.ptr, ctx);
    if (!kind) return false;
    const std::optional<Sides> sides = check_limits(in.ptr, *kind, rq, ctx);
    if (!sides) return false;

    Image source;
    if (!decode(host, in, *kind, sides->declared, rq.source, source, ctx)) return false;
    Image resized;
    if (!resample(host, source, *kind, out_kind, sides->target, resized, ctx)) return false;
    source.reset();
    return deliver(rq, host, resized, out_kind, ctx);
}

}  // namespace velmar::image
