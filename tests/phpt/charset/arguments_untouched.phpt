--TEST--
Charset functions convert their arguments as PHP does, leave the caller's values alone, and take named arguments
--EXTENSIONS--
velmar
--FILE--
<?php
$text = "\xB0\xA1";
$copy = $text;
$mode = "1";
utf8encode_lib($text);
ncrencode_lib($text, $mode);
uniencode_lib($text);
var_dump($text === $copy, $mode === "1");
// Numbers become their decimal text.
var_dump(utf8encode_lib(44032), ncrdecode_lib(3.5), uniencode_lib(12));
echo bin2hex(ncrencode_lib(mode: 1, text: "\xB0\xA1\x8C\x63")), "\n";
echo uniencode_lib("\xB0\xA1", end: ";", start: "&#x"), "\n";
echo uniencode_lib("\xB0\xA1", end: ";"), "\n";
echo bin2hex(unidecode_lib("[AC00]", "cp949", end: "]", start: "[")), "\n";
echo bin2hex(utf8encode_lib(charset: "SJIS", text: "\xB1")), "\n";
echo bin2hex(utf8encode_lib(text: "\xB0\xA1")), "\n";
?>
--EXPECT--
bool(true)
bool(true)
string(5) "44032"
string(3) "3.5"
string(2) "12"
b0a1262334363632343b
&#xAC00;
\uAC00;
b0a1
efbdb1
eab080
