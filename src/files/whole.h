// Whole files between the file system and script strings, and the
// directory listing. Paths given here are already resolved (and checked
// against open_basedir) by the handler.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/call.h"

namespace velmar::files {

// An open file for reading; "Can't open %s in read mode" (fatal) when it
// cannot be opened.
class ReadFile {
public:
    explicit ReadFile(const std::string& path);
    ~ReadFile();
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    // The size the file system reports now (0 when it reports none).
    size_t size() const;
    // Reads up to `length` bytes into out; returns how many were read (a
    // file that shrank, or a directory, gives fewer).
    size_t read_into(char* out, size_t length);

private:
    int fd_;
};

// The length getfile_lib returns for a file of `size` bytes: the size, or
// the limit when it is not 0 and, compared as unsigned, not above the size
// (so a negative limit limits nothing).
size_t limited_length(size_t size, long limit);

// putfile_lib's write. Appending (append == 1) to a file that exists adds a
// line feed and the text ("ab"); otherwise the file is created or emptied
// and gets the text ("wb"). Every byte is written, NUL bytes included. Fatal
// "Can't open %s in write mode" or "Error writing to file %s" (the write,
// the flush or the close failed).
void write_text_file(const std::string& path, std::string_view text, long append);

// readfile_lib's search: the first "piece/name" of a ":"-separated include
// path that exists (pieces "." and "./" skipped); with no ":", a non-empty
// setting gives "setting/name" unchecked; otherwise the name itself.
std::string find_in_include_path(std::string_view include_path, std::string_view name,
                                 const std::function<bool(const std::string&)>& exists);

// filelist_lib's selector: which kinds of entry it keeps, or every entry.
enum class EntryKind { other = 0, file = 1, directory = 2, link = 3 };
struct Selector {
    bool any = true;  // no known selector: no status asked, every entry kept
    bool file = false, directory = false, link = false;
    bool keeps(EntryKind kind) const;
};
Selector parse_selector(std::string_view text);

// The kind of an entry by a status query that does not follow links.
EntryKind entry_kind(const std::string& path);

// filelist_lib: the names in `directory` (resolved), in the order the
// directory gives them, without "." and "..", kept by the selector and,
// when `pattern` is not empty, by a case-sensitive unanchored POSIX search.
// Fatal "Can't open %s directory in read mode" with `as_given`; nothing
// (warned "Problem REGEX compile in PHP") when the pattern does not compile.
std::optional<std::vector<std::string>> list_directory(const std::string& directory, std::string_view as_given,
                                                       std::string_view selector, std::string_view pattern,
                                                       CallContext& ctx);

}  // namespace velmar::files
