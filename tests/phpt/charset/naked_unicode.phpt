--TEST--
uniencode_lib writes CP949 characters as start + hexadecimal value + end; unidecode_lib reads four-digit escapes back
--EXTENSIONS--
velmar
--FILE--
<?php
echo uniencode_lib("\xB0\xA1A"), "\n";
echo uniencode_lib("\xB0\xA1A", "&#x", ";"), "\n";
echo uniencode_lib("\xB0\xA1\xCA\xA1", "", ""), "\n";
echo uniencode_lib("\xA1\xA4"), ' ', unidecode_lib("\\uB7", "cp949"), "\n";
echo bin2hex(uniencode_lib("\x81\x20")), ' ', uniencode_lib("\xA2\xE6"), ' ', bin2hex(uniencode_lib("\xC9\xFF")), "\n";
echo uniencode_lib("\xB0\xA1", "0123456789", "0123456789"), "\n";
echo bin2hex(unidecode_lib("\\uac00", "cp949")), "\n";
echo bin2hex(unidecode_lib("\\uB620", "cp949")), ' ', unidecode_lib("\\uB620", "EUC-KR"), ' ', unidecode_lib("\\uB620", "Euc_Kr"), "\n";
echo unidecode_lib("\\u20AC", "cp949"), ' ', unidecode_lib("\\uZZZZ", "cp949"), ' ', unidecode_lib("x\\uAC0", "cp949"), "\n";
echo bin2hex(unidecode_lib("ac00", "cp949", "")), "\n";
echo bin2hex(unidecode_lib("&#xAC00;&#xac00", "cp949", "&#x", ";")), "\n";
// Round trip of a mixed text.
$text = "\xC7\xD1\xB1\xB9\xBE\xEE \x8C\x63 \xCA\xA1 ASCII";
var_dump(unidecode_lib(uniencode_lib($text), "cp949") === $text);
echo bin2hex(unidecode_lib(uniencode_lib($text), "euc-kr")), "\n";
?>
--EXPECT--
\uAC00A
&#xAC00;A
AC004F3D
\uB7 \uB7
3f20 \u0 c9ff
0123456789AC000123456789
b0a1
8c63 &#46624; &#46624;
\u20AC \uZZZZ x\uAC0
b0a1
b0a126237861633030
bool(true)
c7d1b1b9beee20262334363632343b20caa1204153434949
