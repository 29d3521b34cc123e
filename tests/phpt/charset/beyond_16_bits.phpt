--TEST--
UTF-8 sequences beyond U+FFFF become one "?" each, never a NUL or an unrelated character
--EXTENSIONS--
velmar
--FILE--
<?php
// U+10000 would be a NUL in 16 bits and cut the text; F0 90 80 BC is a
// four-byte form whose low 16 bits are "<".
foreach (["a\xF0\x90\x80\x80b", "\xF0\x90\x80\xBCscript>", "\xF0\x9F\x98\x80\xEA\xB0\x80", "\xF0\xA0\x80\x80", "\xF8\x88\x80\x80\x80!", "\xFC\x84\x80\x80\x80\x80!"] as $s) {
    echo bin2hex(utf8decode_lib($s, "cp949")), ' ', bin2hex(utf8decode_lib($s, "EUC-KR")), ' ',
         bin2hex(utf8decode_lib($s, "BIG5")), ' ', bin2hex(utf8decode_lib($s, "SJIS")), "\n";
}
?>
--EXPECT--
613f62 613f62 613f62 613f62
3f7363726970743e 3f7363726970743e 3f7363726970743e 3f7363726970743e
3fb0a1 3fb0a1 3f3f 3f3f
3f 3f 3f 3f
3f21 3f21 3f21 3f21
3f21 3f21 3f21 3f21
