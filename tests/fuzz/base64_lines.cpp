// Base64 lines: every quick form that runs on this processor writes exactly
// the plain lines, in exactly base64_lines_size bytes (the room is a block
// of that size, so a write past it is caught), for any bytes; the plain
// lines decode, with the tests' own decoder (text_tools.h), to the bytes, and
// without their line ends are the plain routine's text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "common/base64.h"
#include "text_tools.h"

namespace {

using namespace velmar::common;

[[noreturn]] void fail(const char* what, size_t size)
{
    fuzz::fail("%s (%zu bytes)", what, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string plain = base64_lines(bytes);
    if (plain.size() != base64_lines_size(size)) fail("lines of another size than base64_lines_size", size);
    if (velmar::test::decode_base64(plain) != bytes) fail("lines that do not decode to the bytes", size);
    std::string joined;
    for (size_t i = 0; i < plain.size(); i += 62) joined.append(plain, i, 60);
    if (joined != base64_encode_buf(bytes)) fail("lines that are not the plain text cut every 60", size);

    for (Base64Form form : {Base64Form::portable, Base64Form::avx2, Base64Form::avx512_vbmi}) {
        if (!base64_form_runs(form)) continue;
        const size_t room = plain.size();
        std::unique_ptr<char[]> out(new char[room ? room : 1]);
        const size_t written = write_base64_lines(bytes, out.get(), form);
        if (written != room || std::string_view(out.get(), written) != plain)
            fail(form == Base64Form::portable ? "the portable form differs"
                 : form == Base64Form::avx2   ? "the AVX2 form differs"
                                              : "the AVX-512 form differs",
                 size);
    }
    std::unique_ptr<char[]> out(new char[plain.size() ? plain.size() : 1]);
    if (write_base64_lines(bytes, out.get()) != plain.size() || std::string_view(out.get(), plain.size()) != plain)
        fail("the quickest form differs", size);
    return 0;
}
