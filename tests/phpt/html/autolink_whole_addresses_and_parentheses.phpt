--TEST--
autolink_lib links a whole address or none of it, and keeps only the parentheses a web address holds
--EXTENSIONS--
velmar
--ENV--
HTTP_USER_AGENT=Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0
--FILE--
<?php
$texts = [
    "user.name+tag@gmail.com",
    "<a href=\"mailto:me+board@example.com\">me</a>",
    "key=me@example.com 'me@example.com' a/b@example.com o'neil@example.com",
    "http://example.com/wiki/Foo_(bar)",
    "(http://example.com/a)",
    "(see http://example.com/wiki/Foo_(bar)), then http://example.com/a.(1)",
    "<a href=\"http://example.com/wiki/Foo_(bar)\">Foo</a>",
];
foreach ($texts as $text) {
    echo json_encode(autolink_lib($text), JSON_UNESCAPED_SLASHES), "\n";
}
?>
--EXPECT--
"<A HREF=\"mailto:user.name+tag@gmail.com\">user.name+tag@gmail.com</a>"
"<a HREF=\"mailto:me+board@example.com\">me</a>"
"key=me@example.com 'me@example.com' a/b@example.com o'neil@example.com"
"<A HREF=\"http://example.com/wiki/Foo_(bar)\" TARGET=\"_blank\">http://example.com/wiki/Foo_(bar)</a>"
"(<A HREF=\"http://example.com/a\" TARGET=\"_blank\">http://example.com/a</a>)"
"(see <A HREF=\"http://example.com/wiki/Foo_(bar)\" TARGET=\"_blank\">http://example.com/wiki/Foo_(bar)</a>), then <A HREF=\"http://example.com/a\" TARGET=\"_blank\">http://example.com/a</a>.(1)"
"<A HREF=\"http://example.com/wiki/Foo_(bar)\" TARGET=\"_blank\">Foo</a>"
