--TEST--
Empty input gives "", and every charset function ends its text at the first NUL byte
--EXTENSIONS--
velmar
--FILE--
<?php
$h = fn($s) => var_export(bin2hex($s), true);
echo "empty:\n";
echo $h(utf8encode_lib("")), ' ', $h(utf8encode_lib("", "SJIS")), ' ',
     $h(utf8decode_lib("", "EUC-KR")), ' ', $h(utf8decode_lib("abc", "")), ' ',
     $h(ncrencode_lib("")), ' ', $h(ncrencode_lib("", 1)), ' ', $h(ncrdecode_lib("")), "\n";
echo $h(utf8encode_lib(null)), ' ', $h(ncrdecode_lib(false)), "\n";
echo "first NUL:\n";
echo $h(utf8encode_lib("\xB0\xA1\0\xB0\xA1")), "\n";
echo $h(utf8encode_lib("\0abc")), "\n";
echo $h(utf8encode_lib("\xB0\0\xA1")), "\n";
echo $h(utf8decode_lib("\xEA\xB0\x80\0\xEA\xB0\x80", "cp949")), "\n";
echo $h(utf8decode_lib("\xEB\x98\xA0\0\xEB\x98\xA0", "EUC-KR")), "\n";
echo $h(utf8decode_lib("a\0b", "BIG5")), "\n";
echo $h(ncrencode_lib("\xB0\xA1\0\xB0\xA1")), "\n";
echo $h(ncrencode_lib("\xB0\0\xA1")), "\n";
echo $h(ncrdecode_lib("&#44032;\0&#44032;")), "\n";
echo $h(ncrdecode_lib("&#44\x0032;")), "\n";
echo $h(uniencode_lib("\xB0\xA1\0\xB0\xA1")), "\n";
echo $h(uniencode_lib("\xB0\xA1", "[\0x", "]")), "\n";
echo $h(unidecode_lib("\\uAC00\0\\uAC00", "cp949")), "\n";
?>
--EXPECT--
empty:
'' '' '' '' '' '' ''
'' ''
first NUL:
'eab080'
''
'3f'
'b0a1'
'262334363632343b'
'61'
'262334343033323b'
'3f'
'b0a1'
'26233434'
'5c7541433030'
'5b414330305d'
'b0a1'
