--TEST--
Alert text: a backslash that begins no JavaScript escape is doubled, the escapes a caller wrote keep their meaning
--EXTENSIONS--
velmar
--ENV--
HTTP_USER_AGENT=Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0
--FILE--
<?php
$messages = [
    "C:\\temp\\new\\x",
    "\\x41 \\x4 \\u00e9 \\u12 \\u{1F600} \\u{110000}",
    "price \\5000, \\0 and \\01",
    "a\\\nb",
    "line\u{2028}separator",
];
foreach ($messages as $message) {
    ob_start();
    pnotice_lib($message, 1);
    $out = ob_get_clean();
    echo substr($out, strlen("<SCRIPT>\nalert('"), -strlen("')\n</SCRIPT>\n\n")), "\n";
}
ob_start();
perror_lib("C:\\temp\\new\\x", 1);
?>
--EXPECT--
C:\temp\new\\x
\x41 \\x4 \u00e9 \\u12 \u{1F600} \\u{110000}
price \\5000, \0 and \\01
a\\\nb
line\u2028separator
<SCRIPT>
alert('C:\temp\new\\x');
history.back();
</SCRIPT>
