--TEST--
is_email_lib and is_url_lib hand back the text when it is an address and "" otherwise, judging the whole text
--EXTENSIONS--
velmar
--FILE--
<?php
$texts = [
    'plain address' => "someone@example.com",
    'dot in local part' => "first.last@mail.example.co.kr",
    'Korean before the first dot' => "\xB1\xE8@\xC7\xD1\xB1\xB9.com",
    'Korean after the first dot' => "user@example.\xC7\xD1\xB1\xB9",
    'no dot in the domain' => "someone@localhost",
    'empty' => "",
    'web address with query' => "http://www.example.com/view.php?no=12&page=3#c",
    'capital scheme' => "HTTPS://WWW.EXAMPLE.COM/",
    'telnet' => "telnet://bbs.example.org",
    'mms scheme' => "mms://media.example.com/clip",
    'no dot in the host' => "http://localhost/",
    'space' => "http://www.example.com/a b",
    'NUL after an address' => "a@b.com\0<script>",
    'NUL after a web address' => "http://example.com/\0\"><script>",
];
function judged($result, $text) {
    return $result === '' ? '""' : ($result === $text ? 'the text' : 'WRONG ' . bin2hex($result));
}
foreach ($texts as $label => $text) {
    printf("%s: email %s, url %s\n", $label, judged(is_email_lib($text), $text), judged(is_url_lib($text), $text));
}
// Numbers are converted.
var_dump(is_email_lib(12), is_url_lib(1.5));
var_dump(is_email_lib(), is_url_lib("a", "b"));
?>
--EXPECTF--
plain address: email the text, url ""
dot in local part: email the text, url ""
Korean before the first dot: email the text, url ""
Korean after the first dot: email "", url ""
no dot in the domain: email "", url ""
empty: email "", url ""
web address with query: email "", url the text
capital scheme: email "", url the text
telnet: email "", url the text
mms scheme: email "", url ""
no dot in the host: email "", url ""
space: email "", url ""
NUL after an address: email "", url ""
NUL after a web address: email "", url ""
string(0) ""
string(0) ""

Warning: Wrong parameter count for is_email_lib() in %s on line %d

Warning: Wrong parameter count for is_url_lib() in %s on line %d
NULL
NULL
