--TEST--
substr_lib counts a five-digit reference as its two CP949 bytes and writes only extension characters back as references
--EXTENSIONS--
velmar
--FILE--
<?php
$t = "&#44034;&#44032;\xB3\xAA";   // 갂 (extension), 가 (EUC-KR) as references, 나 as bytes
var_dump(substr_lib($t, 0, 2));
echo bin2hex(substr_lib($t, 2, 2)), "\n";
echo bin2hex(substr_lib($t, 1, 3)), "\n";
var_dump(substr_lib("\x81\x41\xB0\xA1", 0, 2));   // plain extension bytes come back as a reference
var_dump(substr_lib("&#4403;x", 0, 7));   // four digits: not a reference, counted byte by byte
var_dump(substr_lib("&#99999;", 2, 5));
var_dump(substr_lib("x&#44034;", -2));
var_dump(substr_lib("\xB0\\\"x", 0, 3));   // a broken lead keeps the escaped quote
?>
--EXPECT--
string(8) "&#44034;"
b0a1
b0a1
string(8) "&#44034;"
string(7) "&#4403;"
string(5) "99999"
string(8) "&#44034;"
string(3) "?\""
