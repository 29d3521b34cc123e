--TEST--
autolink_lib links web and e-mail addresses, tidies existing links and leaves addresses after "=" and punctuation alone
--EXTENSIONS--
velmar
--ENV--
HTTP_USER_AGENT=Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0
--FILE--
<?php
$texts = [
    "",
    "http://www.example.com/ at the start",
    "a=http://www.example.com/ after a query sign",
    "see http://www.example.com/a.html. Or http://example.org/b, then",
    "<a href=\"http://www.example.com/\" class=x onclick=\"y()\">home page</a>",
    "<a href=\"http://www.example.com/pub/file.zip\">file</a>",
    "<a href=\"mailto:me@example.com\">write me</a>",
    "ftp://guest@ftp.example.com/pub/",
    "digits me@example.123 and no dot http://localhost/",
    "&quot;http://www.example.com/&quot;",
    "<a\nhref=\"http://www.example.com/\">joined</a>",
    "<img src=\"http://www.example.com/a.gif\" width=3>",
    "mail me@example.co.kr?subject=hi now",
];
foreach ($texts as $text) {
    echo json_encode(autolink_lib($text), JSON_UNESCAPED_SLASHES), "\n";
}
var_dump(autolink_lib(42));
var_dump(autolink_lib(), autolink_lib("a", "b"));
?>
--EXPECTF--
""
"<A HREF=\"http://www.example.com/\" TARGET=\"_blank\">http://www.example.com/</a> at the start"
"a=http://www.example.com/ after a query sign"
"see <A HREF=\"http://www.example.com/a.html\" TARGET=\"_blank\">http://www.example.com/a.html</a>. Or <A HREF=\"http://example.org/b\" TARGET=\"_blank\">http://example.org/b</a>, then"
"<A HREF=\"http://www.example.com/\" TARGET=\"_blank\">home page</a>"
"<A HREF=\"http://www.example.com/pub/file.zip\">file</a>"
"<a HREF=\"mailto:me@example.com\">write me</a>"
"<A HREF=\"ftp://guest@ftp.example.com/pub/\" TARGET=\"_blank\">ftp://guest@ftp.example.com/pub/</a>"
"digits me@example.123 and no dot http://localhost/"
"&quot;<A HREF=\"http://www.example.com/\" TARGET=\"_blank\">http://www.example.com/</a>&quot;"
"<A HREF=\"http://www.example.com/\" TARGET=\"_blank\">joined</a>"
"<img src=\"http://www.example.com/a.gif\" BORDER=0>"
"mail <A HREF=\"mailto:me@example.co.kr?subject=hi\">me@example.co.kr?subject=hi</a> now"
string(2) "42"

Warning: Wrong parameter count for autolink_lib() in %s on line %d

Warning: Wrong parameter count for autolink_lib() in %s on line %d
NULL
NULL
