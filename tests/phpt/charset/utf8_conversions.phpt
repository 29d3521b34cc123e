--TEST--
utf8encode_lib and utf8decode_lib convert CP949, Big5 and Shift_JIS text to and from UTF-8
--EXTENSIONS--
velmar
--FILE--
<?php
$cases = [
    ['utf8encode_lib', ["\xB0\xA1"]],
    ['utf8encode_lib', ["\xB0\xA1\x81\x41 abc"]],
    ['utf8encode_lib', ["abc", "JPN"]],
    ['utf8encode_lib', ["\xB1", "SJIS"]],
    ['utf8encode_lib', ["\x81\x5F", "sjis"]],
    ['utf8encode_lib', ["\xA4\x40\xA1\xC3", "big5"]],
    ['utf8encode_lib', ["\x81\x20"]],
    ['utf8decode_lib', ["\xEB\x98\xA0", "EUC-KR"]],
    ['utf8decode_lib', ["\xEB\x98\xA0", "cp949"]],
    ['utf8decode_lib', ["\xEB\x98\xA0", "euc_kr"]],
    ['utf8decode_lib', ["\xEA\xB0\x80A", "EUC-KR"]],
    ['utf8decode_lib', ["\xE2\x82\xAC", "cp949"]],
    ['utf8decode_lib', ["\xEF\xBF\xBD", "CHI"]],
    ['utf8decode_lib', ["\xC3\xA9\xE3\x80\x80", "JPN"]],
    ['utf8decode_lib', [12345, "cp949"]],
];
foreach ($cases as [$f, $args]) {
    echo $f, '(', implode(', ', array_map(fn($a) => bin2hex((string)$a), $args)), ') = ', bin2hex($f(...$args)), "\n";
}
?>
--EXPECT--
utf8encode_lib(b0a1) = eab080
utf8encode_lib(b0a1814120616263) = eab080eab08220616263
utf8encode_lib(616263, 4a504e) = 616263
utf8encode_lib(b1, 534a4953) = efbdb1
utf8encode_lib(815f, 736a6973) = 5c
utf8encode_lib(a440a1c3, 62696735) = e4b880efbfbd
utf8encode_lib(8120) = 3f20
utf8decode_lib(eb98a0, 4555432d4b52) = 262334363632343b
utf8decode_lib(eb98a0, 6370393439) = 8c63
utf8decode_lib(eb98a0, 6575635f6b72) = 8c63
utf8decode_lib(eab08041, 4555432d4b52) = b0a141
utf8decode_lib(e282ac, 6370393439) = 3f
utf8decode_lib(efbfbd, 434849) = a2ce
utf8decode_lib(c3a9e38080, 4a504e) = 3f8140
utf8decode_lib(3132333435, 6370393439) = 3132333435
