// MIME types of mail attachments, named from the file name's extension alone.
#pragma once

#include <cstddef>
#include <string_view>

namespace velmar::mail {

struct MimePair {
    std::string_view extension;  // without its dot
    std::string_view type;
};

inline constexpr std::size_t kMimePairCount = 145;
inline constexpr std::size_t kMimeTypeCount = 106;

// The type for the text after the last "." of the name, matched byte for
// byte (letter case included); "application/octet-stream" for a name with
// no extension, an empty one or one not in the table. The text is constant.
std::string_view mime_type_for(std::string_view file_name);

// The table itself, sorted by extension.
const MimePair* mime_table_begin();
const MimePair* mime_table_end();

}  // namespace velmar::mail
