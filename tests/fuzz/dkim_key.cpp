// DKIM's key reading through its public entry (load_key), on the input as
// the key file: a key comes back exactly when no error does; a key is RSA
// or Ed25519 as its algorithm says, and signs (an Ed25519 signature is 64
// bytes, an RSA one at least the 128 of a 1024-bit key); and the file read
// again, unchanged, gives the same key or the same error. Each input gets
// a modification time of its own, so that no key read for an earlier input
// is taken for it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "mail/dkim.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    fuzz::fail("%s: %s", what, detail.c_str());
}

const std::string& key_path()
{
    static const std::string path = "/tmp/velmar-fuzz-dkim-" + std::to_string(getpid()) + ".pem";
    static const bool removed_at_exit = [] {
        std::atexit([] { ::unlink(path.c_str()); });
        return true;
    }();
    (void)removed_at_exit;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static long long inputs = 0;
    const std::string& path = key_path();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot write the key file", path);
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) fail("cannot write the key file", path);
        done += size_t(n);
    }
    const timespec times[2] = {{1000000 + ++inputs, 0}, {1000000 + inputs, 0}};
    ::futimens(fd, times);
    ::close(fd);

    std::string error;
    const std::shared_ptr<const velmar::mail::dkim::Key> key = velmar::mail::dkim::load_key(path, error);
    if ((key != nullptr) == !error.empty()) fail("a key and an error, or neither", error);
    std::string again_error;
    const std::shared_ptr<const velmar::mail::dkim::Key> again = velmar::mail::dkim::load_key(path, again_error);
    if (again != key && !(key == nullptr && again == nullptr)) fail("another key from the same file", path);
    if (again_error != error) fail("another error from the same file", again_error);
    if (!key) return 0;

    if (key->algorithm() != (key->ed25519() ? "ed25519-sha256" : "rsa-sha256"))
        fail("an algorithm that is not the key's", std::string(key->algorithm()));
    const std::string signature = key->sign("from:shop@mail.test\r\n");
    if (key->ed25519() && signature.size() != 64)
        fail("an Ed25519 signature not of 64 bytes", std::to_string(signature.size()));
    if (!key->ed25519() && !signature.empty() && signature.size() < 128)
        fail("an RSA signature shorter than 1024 bits", std::to_string(signature.size()));
    return 0;
}
