--TEST--
autolink_lib: an "@" after "://" that no letter or digit follows stands after the link, never as the mark that hides it
--EXTENSIONS--
velmar
--ENV--
HTTP_USER_AGENT=Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0
--FILE--
<?php
$texts = [
    "see http://example.com/@ now",
    "http://example.com/a@, next",
    "(http://example.com/@)",
    "http://a.b@ x",
    "http://guest@example.com/@x",
    "<td background=\"http://example.com/p@\">",
    "ftp://guest@ftp.example.com/pub/",
];
foreach ($texts as $text) {
    $linked = autolink_lib($text);
    echo json_encode($linked, JSON_UNESCAPED_SLASHES), strpos($linked, "HTTPAT") === false ? "" : " (mark left)", "\n";
}
?>
--EXPECT--
"see <A HREF=\"http://example.com/\" TARGET=\"_blank\">http://example.com/</a>@ now"
"<A HREF=\"http://example.com/a\" TARGET=\"_blank\">http://example.com/a</a>@, next"
"(<A HREF=\"http://example.com/\" TARGET=\"_blank\">http://example.com/</a>@)"
"http://a.b@ x"
"<A HREF=\"http://guest@example.com/\" TARGET=\"_blank\">http://guest@example.com/</a>@x"
"<td background=\"http://example.com/p\"@\">"
"<A HREF=\"ftp://guest@ftp.example.com/pub/\" TARGET=\"_blank\">ftp://guest@ftp.example.com/pub/</a>"
