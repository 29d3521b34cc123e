--TEST--
is_hangul_lib answers the integer 1 or 0 from the first byte alone, converting its argument to a string
--EXTENSIONS--
velmar
--FILE--
<?php
var_dump(is_hangul_lib(""));
var_dump(is_hangul_lib("\xA1"));
var_dump(is_hangul_lib("\xFE"));
var_dump(is_hangul_lib("\xB0\xA1\xB3\xAA"));
var_dump(is_hangul_lib("abc\xB0\xA1"));
var_dump(is_hangul_lib("\x81\x41"));   // extension lead below 0xA1
var_dump(is_hangul_lib("\xFF"));
var_dump(is_hangul_lib("\xEA\xB0\x80")); // UTF-8 가: its first byte lies in the range too
var_dump(is_hangul_lib(123));
var_dump(is_hangul_lib(null));
?>
--EXPECT--
int(0)
int(1)
int(1)
int(1)
int(0)
int(0)
int(0)
int(1)
int(0)
int(0)
