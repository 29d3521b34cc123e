// The MIME types of attachments by file-name extension. Constant data: the
// table's rows are kept sorted by extension (the lookup bisects them), and
// mime_table_test checks the order, the uniqueness of the keys and the
// counts of pairs and types.
#include "mail/mime.h"

#include <algorithm>
#include <iterator>

namespace velmar::mail {

namespace {

// Rows stand in byte order of their extensions: digits before letters ("mp3" before "mpe") and a
// shorter key before a longer one that begins with it ("t" before "tar"). A new row must go in its
// place by that order, or the bisection can miss it or its neighbours. The keys are all lower
// case, so "JPG" finds nothing. Several keys may share one type, as "jpe", "jpeg" and "jpg" do.
constexpr MimePair kTable[] = {
    {"ai", "application/postscript"},
    {"aif", "audio/x-aiff"},
    {"aifc", "audio/x-aiff"},
    {"aiff", "audio/x-aiff"},
    {"asc", "text/plain"},
    {"asf", "video/x-ms-asf"},
    {"asx", "video/x-ms-asf"},
    {"au", "audio/basic"},
    {"avi", "video/x-msvideo"},
    {"bcpio", "application/x-bcpio"},
    {"bz2", "application/x-bzip2"},
    {"cdf", "application/x-netcdf"},
    {"chrt", "application/x-kchart"},
    {"cpio", "application/x-cpio"},
    {"cpt", "application/mac-compactpro"},
    {"csh", "application/x-csh"},
    {"css", "text/css"},
    {"dcr", "application/x-director"},
    {"dir", "application/x-director"},
    {"doc", "application/msword"},
    {"dvi", "application/x-dvi"},
    {"dxr", "application/x-director"},
    {"eps", "application/postscript"},
    {"etx", "text/x-setext"},
    {"ez", "application/andrew-inset"},
    {"gif", "image/gif"},
    {"gtar", "application/x-gtar"},
    {"gz", "application/x-gzip"},
    {"hdf", "application/x-hdf"},
    {"hqx", "application/mac-binhex40"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ice", "x-conference/x-cooltalk"},
    {"ief", "image/ief"},
    {"iges", "model/iges"},
    {"igs", "model/iges"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "application/x-javascript"},
    {"kar", "audio/midi"},
    {"kil", "application/x-killustrator"},
    {"kpr", "application/x-kpresenter"},
    {"kpt", "application/x-kpresenter"},
    {"ksp", "application/x-kspread"},
    {"kwd", "application/x-kword"},
    {"kwt", "application/x-kword"},
    {"latex", "application/x-latex"},
    {"man", "application/x-troff-man"},
    {"me", "application/x-troff-me"},
    {"mesh", "model/mesh"},
    {"mid", "audio/midi"},
    {"midi", "audio/midi"},
    {"mif", "application/vnd.mif"},
    {"mov", "video/quicktime"},
    {"movie", "video/x-sgi-movie"},
    {"mp2", "audio/mpeg"},
    {"mp3", "audio/mpeg"},
    {"mpe", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"mpga", "audio/mpeg"},
    {"ms", "application/x-troff-ms"},
    {"msh", "model/mesh"},
    {"nc", "application/x-netcdf"},
    {"oda", "application/oda"},
    {"pbm", "image/x-portable-bitmap"},
    {"pdb", "chemical/x-pdb"},
    {"pdf", "application/pdf"},
    {"pgm", "image/x-portable-graymap"},
    {"pgn", "application/x-chess-pgn"},
    {"php", "text/plain"},
    {"png", "image/png"},
    {"pnm", "image/x-portable-anymap"},
    {"ppm", "image/x-portable-pixmap"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"ps", "application/postscript"},
    {"qt", "video/quicktime"},
    {"ra", "audio/x-realaudio"},
    {"ram", "audio/x-pn-realaudio"},
    {"ras", "image/x-cmu-raster"},
    {"rgb", "image/x-rgb"},
    {"rm", "audio/x-pn-realaudio"},
    {"roff", "application/x-troff"},
    {"rpm", "application/x-rpm"},
    {"rtf", "application/rtf"},
    {"rtx", "text/richtext"},
    {"sgm", "text/sgml"},
    {"sgml", "text/sgml"},
    {"sh", "application/x-sh"},
    {"shar", "application/x-shar"},
    {"si", "text/vnd.wap.si"},
    {"sic", "application/vnd.wap.sic"},
    {"silo", "model/mesh"},
    {"sit", "application/x-stuffit"},
    {"skd", "application/x-koan"},
    {"skm", "application/x-koan"},
    {"skp", "application/x-koan"},
    {"skt", "application/x-koan"},
    {"sl", "text/vnd.wap.sl"},
    {"slc", "application/vnd.wap.slc"},
    {"smi", "application/smil"},
    {"smil", "application/smil"},
    {"snd", "audio/basic"},
    {"spl", "application/x-futuresplash"},
    {"src", "application/x-wais-source"},
    {"sv4cpio", "application/x-sv4cpio"},
    {"sv4crc", "application/x-sv4crc"},
    {"swf", "application/x-shockwave-flash"},
    {"t", "application/x-troff"},
    {"tar", "application/x-tar"},
    {"tcl", "application/x-tcl"},
    {"tex", "application/x-tex"},
    {"texi", "application/x-texinfo"},
    {"texinfo", "application/x-texinfo"},
    {"tgz", "application/x-gzip"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"tr", "application/x-troff"},
    {"tsv", "text/tab-separated-values"},
    {"txt", "text/plain"},
    {"ustar", "application/x-ustar"},
    {"vcd", "application/x-cdlink"},
    {"vrml", "model/vrml"},
    {"wav", "audio/x-wav"},
    {"wax", "audio/x-ms-wax"},
    {"wbmp", "image/vnd.wap.wbmp"},
    {"wm", "video/x-ms-wm"},
    {"wma", "audio/x-ms-wma"},
    {"wmd", "application/x-ms-wmd"},
    {"wml", "text/vnd.wap.wml"},
    {"wmlc", "application/vnd.wap.wmlc"},
    {"wmls", "text/vnd.wap.wmlscript"},
    {"wmlsc", "application/vnd.wap.wmlscriptc"},
    {"wmv", "video/x-ms-wmv"},
    {"wmx", "video/x-ms-wmx"},
    {"wmz", "application/x-ms-wmz"},
    {"wrl", "model/vrml"},
    {"wvx", "video/x-ms-wvx"},
    {"xbm", "image/x-xbitmap"},
    {"xml", "text/xml"},
    {"xpm", "image/x-xpixmap"},
    {"xwd", "image/x-xwindowdump"},
    {"xyz", "chemical/x-pdb"},
    {"zip", "application/zip"},
};

// Adding or removing a row stops the build until kMimePairCount in the header is changed to match.
// Only the number of rows is checked here, neither their order nor kMimeTypeCount.
static_assert(std::size(kTable) == kMimePairCount, "the MIME table has 145 pairs");

}  // namespace

// The table has internal linkage, so other source files reach it through this pair of functions,
// as a half-open range of constant rows.
const MimePair* mime_table_begin()
{
    return std::begin(kTable);
}
// Points one past the last row: it ends a loop and must not be dereferenced.
const MimePair* mime_table_end()
{
    return std::end(kTable);
}

// Cuts the extension off the name, bisects the table for it and takes the row found only if its
// key is equal. The returned view refers to a string literal, so it stays valid after the file
// name is gone.
std::string_view mime_type_for(std::string_view file_name)
{
    static constexpr std::string_view fallback = "application/octet-stream";
    // The last dot decides: "archive.tar.gz" has it at index 11, which gives "gz" and so
    // "application/x-gzip". Directory separators get no special treatment: "dir.d/readme" gives
    // "d/readme", which has no row and ends in the fallback. A name that is only an extension
    // counts too, so ".gif" is "image/gif".
    const size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return fallback;
    // For a name that ends in its dot, dot + 1 equals the size, which substr() accepts and answers
    // with an empty view.
    const std::string_view extension = file_name.substr(dot + 1);
    if (extension.empty()) return fallback;
    // Finds the first row whose key is not less than the extension, in at most 8 comparisons for
    // 145 rows. That row need not match: "jpf" lands on "jpg", the next key in order. The
    // comparison takes the row on the left and the bare key on the right, as lower_bound calls it,
    // so no MimePair has to be built for the search.
    const MimePair* it =
        std::lower_bound(std::begin(kTable), std::end(kTable), extension,
                         [](const MimePair& pair, std::string_view key) { return pair.extension < key; });
    // The test against the end has to come first: an extension that sorts after "zip", such as
    // "zzz", yields the end pointer, and there is no row to read there. The equality test then
    // turns away near neighbours such as "jpg" for "jpf".
    if (it != std::end(kTable) && it->extension == extension) return it->type;
    return fallback;
}

}  // namespace velmar::mail
