#include "files/whole.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/patterns.h"

namespace velmar::files {

// ---- reading -------------------------------------------------------------------

ReadFile::ReadFile(const std::string& path)
    : fd_(path.find('\0') == std::string::npos ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1)
{
    // A path holding a NUL arrives here as -1 without open being called, because c_str() would end
    // early and name another file. Throwing from the constructor also means the destructor never
    // runs, so close is not given -1.
    if (fd_ < 0) throw Fatal("Can't open " + path + " in read mode");
}

ReadFile::~ReadFile()
{
    close(fd_);
}

size_t ReadFile::size() const
{
    struct stat st;
    // The open descriptor is asked, not the path, so the answer belongs to the file being read
    // even if the name now points elsewhere.
    if (fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<size_t>(st.st_size);
}

size_t ReadFile::read_into(char* out, size_t length)
{
    size_t done = 0;
    while (done < length) {
        // read may deliver less than asked, so each round continues at out + done until the length
        // is reached or nothing more comes.
        const ssize_t n = read(fd_, out + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or an error such as reading a directory
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t limited_length(size_t size, long limit)
{
    const unsigned long wanted = static_cast<unsigned long>(limit);
    if (limit != 0 && wanted <= size) return static_cast<size_t>(wanted);
    return size;
}

// ---- writing -------------------------------------------------------------------

void write_text_file(const std::string& path, std::string_view text, long append)
{
    struct stat st;
    const bool appending = append == 1 && stat(path.c_str(), &st) == 0;
    std::FILE* file =
        path.find('\0') == std::string::npos ? std::fopen(path.c_str(), appending ? "ab" : "wb") : nullptr;
    if (!file) throw Fatal("Can't open " + path + " in write mode");
    bool ok = true;
    if (appending) ok = std::fputc('\n', file) != EOF;
    if (ok && !text.empty()) ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // A full disk often shows only when the buffer goes out.
    if (ok) ok = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed) throw Fatal("Error writing to file " + path);
}

// ---- the include path ----------------------------------------------------------

std::string find_in_include_path(std::string_view include_path, std::string_view name,
                                 const std::function<bool(const std::string&)>& exists)
{
    auto candidate = [&](std::string_view dir) {
        std::string path(dir);
        path += '/';
        path.append(name);
        return path;
    };
    // A single directory is not probed: "/inc" and "a.txt" give "/inc/a.txt" whether or not it
    // exists, so the caller has to check the result.
    if (include_path.find(':') == std::string_view::npos) {
        if (include_path.empty()) return std::string(name);
        return candidate(include_path);
    }
    size_t start = 0;
    for (;;) {
        const size_t end = include_path.find(':', start);
        const std::string_view piece =
            include_path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (piece != "." && piece != "./") {
            std::string path = candidate(piece);
            if (exists(path)) return path;
        }
        // The last piece has no colon after it; leaving only here lets it be tried first.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return std::string(name);
}

// ---- the listing ---------------------------------------------------------------

bool Selector::keeps(EntryKind kind) const
{
    if (any) return true;
    return (file && kind == EntryKind::file) || (directory && kind == EntryKind::directory) ||
           (link && kind == EntryKind::link);
}

Selector parse_selector(std::string_view text)
{
    Selector s;
    // The spellings are matched exactly: "fd" is known, but "df" or "F" falls to the final else
    // and keeps every entry.
    if (text == "f") s.file = true;
    else if (text == "d") s.directory = true;
    else if (text == "l") s.link = true;
    else if (text == "fd") s.file = s.directory = true;
    else if (text == "fl") s.file = s.link = true;
    else if (text == "dl") s.directory = s.link = true;
    else return s;
    // Without this, keeps() would answer true before looking at the kind flags.
    s.any = false;
    return s;
}

EntryKind entry_kind(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return EntryKind::other;
    switch (st.st_mode & S_IFMT) {
    case S_IFREG:
        return EntryKind::file;
    case S_IFDIR:
        return EntryKind::directory;
    case S_IFLNK:
        return EntryKind::link;
    default:
        return EntryKind::other;
    }
}

namespace {

// libc's regcomp parses groups by recursion, one stack frame chain per
// level: some ten thousand nested groups overflow an 8 MB stack, and a
// request thread's stack may be far smaller. No real file-name pattern
// nests deeply, so a pattern nested deeper than this is one that does not
// compile.
constexpr int kDeepestGroups = 1000;

bool nests_too_deep(std::string_view pattern)
{
    int depth = 0;
    bool in_bracket = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (in_bracket) {
            // "[:alpha:]" and the like hold a "]" of their own.
            if (c == '[' && i + 1 < pattern.size() &&
                (pattern[i + 1] == ':' || pattern[i + 1] == '.' || pattern[i + 1] == '=')) {
                const char close[3] = {pattern[i + 1], ']', '\0'};
                const size_t end = pattern.find(close, i + 2);
                if (end == std::string_view::npos) return false;  // regcomp will refuse it
                i = end + 1;
            } else if (c == ']') {
                in_bracket = false;
            }
            continue;
        }
        if (c == '\\') {
            ++i;
        } else if (c == '[') {
            in_bracket = true;
            // A "]" first in the set (after an optional "^") is a member.
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
        } else if (c == '(') {
            if (++depth > kDeepestGroups) return true;
        } else if (c == ')' && depth > 0) {
            --depth;
        }
    }
    return false;
}

struct DirCloser {
    DIR* dir;
    ~DirCloser() { closedir(dir); }
};

}  // namespace

std::optional<std::vector<std::string>> list_directory(const std::string& directory, std::string_view as_given,
                                                       std::string_view selector, std::string_view pattern,
                                                       CallContext& ctx)
{
    DIR* dir = directory.find('\0') == std::string::npos ? opendir(directory.c_str()) : nullptr;
    if (!dir) throw Fatal("Can't open " + std::string(as_given) + " directory in read mode");
    // Created only after the null check, so closedir gets an open directory; from here each return
    // or exception closes it.
    DirCloser closer{dir};

    std::optional<common::PosixPattern> filter;
    if (!pattern.empty()) {
        // A pattern nested too deep leaves the filter empty, which the next test handles like a
        // failed compile.
        if (!nests_too_deep(pattern)) filter.emplace(pattern, false);
        if (!filter || !filter->ok()) {
            ctx.warn("Problem REGEX compile in PHP");
            return std::nullopt;
        }
    }
    const Selector keep = parse_selector(selector);
    std::string entry_path = directory;
    entry_path += '/';
    // The buffer is cut back to this length for each entry, so "/d/" stays and only the name after
    // it is replaced.
    const size_t prefix = entry_path.size();

    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (!keep.any) {
            entry_path.resize(prefix);
            entry_path.append(name);
            if (!keep.keeps(entry_kind(entry_path))) continue;
        }
        // A search that gives no answer counts as no match, so the entry is left out.
        if (filter && !filter->search(name).value_or(false)) continue;
        // The name is copied because readdir may overwrite its entry on the next call.
        names.emplace_back(name);
    }
    return names;
}

}  // namespace velmar::files
