/*
 * Checks the table that maps file extensions to MIME types, and the lookup built on it. One test
 * walks the raw entries for order, key form and the two published counts; the other runs whole
 * file names through the lookup and compares the type that comes back. An edit to the table that
 * changes its number of pairs or of distinct types must change the matching constant too.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "mail/mime.h"

using namespace std::string_view_literals;
using velmar::mail::mime_type_for;

namespace {

TEST(MimeTable, SortedUniqueKeysAndItsCounts)
{
    const auto* begin = velmar::mail::mime_table_begin();
    const auto* end = velmar::mail::mime_table_end();
    EXPECT_EQ(static_cast<size_t>(end - begin), velmar::mail::kMimePairCount);
    std::set<std::string_view> types;
    for (const auto* p = begin; p != end; ++p) {
        EXPECT_FALSE(p->extension.empty());
        // The lookup goes by the text after the last dot, so a key such as "tar.gz" could never
        // match.
        EXPECT_EQ(p->extension.find('.'), std::string_view::npos) << p->extension;
        if (p != begin) {
            // Strict order between neighbours carries over to the whole table, so this one
            // comparison also rules out equal keys.
            EXPECT_LT((p - 1)->extension, p->extension) << "order or duplicate key";
        }
        // Repeats collapse in the set: "htm" and "html" both give text/html and add one type.
        types.insert(p->type);
    }
    EXPECT_EQ(types.size(), velmar::mail::kMimeTypeCount);
}

TEST(MimeTable, TypeFromTheLastExtensionOnly)
{
    // The sv suffix keeps the length of each literal, so "a.jpg\0.exe" arrives as ten characters;
    // a plain C string would end at "a.jpg".
    struct Case {
        std::string_view name, type;
    } const cases[] = {
        {"photo.jpg"sv, "image/jpeg"sv},
        {"photo.JPG"sv, "application/octet-stream"sv},  // letter case counts
        {"photo.Jpg"sv, "application/octet-stream"sv},
        {"archive.tar.gz"sv, "application/x-gzip"sv},
        {"archive.tgz"sv, "application/x-gzip"sv},
        {"index.php"sv, "text/plain"sv},
        {"page.htm"sv, "text/html"sv},
        {"page.html"sv, "text/html"sv},
        {"molecule.xyz"sv, "chemical/x-pdb"sv},
        {"talk.ice"sv, "x-conference/x-cooltalk"sv},
        {"skin.wmz"sv, "application/x-ms-wmz"sv},
        {"letter.rtf"sv, "application/rtf"sv},
        {"a.ez"sv, "application/andrew-inset"sv},          // first key in order
        {"a.zip"sv, "application/zip"sv},                  // last key in order
        {"man.t"sv, "application/x-troff"sv},              // one-letter key
        {"cpio.sv4cpio"sv, "application/x-sv4cpio"sv},
        {"README"sv, "application/octet-stream"sv},
        {"."sv, "application/octet-stream"sv},
        {"name."sv, "application/octet-stream"sv},
        {""sv, "application/octet-stream"sv},
        {".htaccess"sv, "application/octet-stream"sv},
        {"a.jpg\0.exe"sv, "application/octet-stream"sv},
        {"a.exe\0.jpg"sv, "image/jpeg"sv},                 // the name is taken whole
        {"a.jp"sv, "application/octet-stream"sv},          // prefixes of keys are not keys
        {"a.jpgx"sv, "application/octet-stream"sv},
    };
    for (const Case& c : cases) EXPECT_EQ(mime_type_for(c.name), c.type) << c.name;
}

}  // namespace
