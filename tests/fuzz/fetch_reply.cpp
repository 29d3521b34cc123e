// The fetch's reply handling: the bytes a server sends, appended to a Reply
// in pieces (the input, each piece repeated so that the mapping grows past
// its first size and a drain takes several blocks), read back whole through
// view() and drain_into(), which leaves the reply empty and ready for more;
// a moved reply keeps its bytes. And the host part of the input read as a
// URL: a part of it that holds no "/", right after the scheme's seven bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_check.h"
#include "files/fetch.h"

namespace {

using velmar::files::Reply;

[[noreturn]] void fail(const char* what)
{
    fuzz::fail("%s", what);
}

void check_drain(Reply& reply, const std::string& expected)
{
    if (reply.size() != expected.size() || reply.view() != expected) fail("a reply that is not the bytes appended");
    std::unique_ptr<char[]> out(new char[expected.size() ? expected.size() : 1]);
    reply.drain_into(out.get());
    if (std::string_view(out.get(), expected.size()) != expected) fail("a drain that is not the bytes appended");
    if (!reply.empty() || reply.size() != 0) fail("a reply not empty after its drain");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    // Byte 0: how many times each piece goes in (up to 128, so a reply of
    // the largest input passes 512 KB); byte 1: the piece size.
    const unsigned repeats = data[0] % 128 + 1;
    const size_t piece = data[1] % 64 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    Reply reply;
    std::string expected;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const std::string_view part = bytes.substr(at, piece);
        for (unsigned r = 0; r < repeats; ++r) {
            reply.append(part.data(), part.size());
            expected.append(part);
        }
    }
    reply.append(bytes.data(), 0);  // nothing appended is nothing
    Reply moved(std::move(reply));
    if (!reply.empty()) fail("a moved-from reply that still holds bytes");
    check_drain(moved, expected);
    // The drained reply takes bytes again.
    moved.append(bytes.data(), bytes.size());
    Reply assigned;
    assigned = std::move(moved);
    check_drain(assigned, std::string(bytes));

    const std::string_view host = velmar::files::url_host_part(bytes);
    if (host.find('/') != std::string_view::npos) fail("a host part with a slash");
    if (!host.empty() && (host.data() != bytes.data() + 7 || host.size() > bytes.size() - 7))
        fail("a host part that is not what follows the scheme");
    if (bytes.size() > 7 && bytes[7] != '/' && host.empty()) fail("no host part where one follows the scheme");
    return 0;
}
