--TEST--
Charset names: letter case ignored, unknown names mean CP949, only "EUC-KR" writes references
--EXTENSIONS--
velmar
--FILE--
<?php
// U+B620 is an extension syllable; U+4E00 is in Big5 and JIS X 0208 but
// encodes differently in each.
$utf8 = "\xEB\x98\xA0\xE4\xB8\x80";
foreach (['EUC-KR', 'euc-kr', 'Euc-Kr', 'euc_kr', 'cp949', 'CP949', 'koi8-r', 'BIG5', 'big5', 'CHI', 'chi', 'SJIS', 'sjis', 'JPN', 'jpn', 'Shift_JIS', ' EUC-KR', "EUC-KR\0"] as $name) {
    printf("%-10s %s\n", bin2hex($name), bin2hex(utf8decode_lib($utf8, $name)));
}
// utf8encode_lib reads the same names; none given means CP949.
$cp949 = "\xB0\xA1";
foreach ([null, 'EUC-KR', 'cp949', 'x', 'BIG5', 'CHI', 'SJIS', 'JPN'] as $name) {
    $out = $name === null ? utf8encode_lib($cp949) : utf8encode_lib($cp949, $name);
    printf("%-10s %s\n", $name ?? '(none)', bin2hex($out));
}
?>
--EXPECT--
4555432d4b52 262334363632343bece9
6575632d6b72 262334363632343bece9
4575632d4b72 262334363632343bece9
6575635f6b72 8c63ece9
6370393439 8c63ece9
4350393439 8c63ece9
6b6f69382d72 8c63ece9
42494735   3fa440
62696735   3fa440
434849     3fa440
636869     3fa440
534a4953   3f88ea
736a6973   3f88ea
4a504e     3f88ea
6a706e     3f88ea
53686966745f4a4953 8c63ece9
204555432d4b52 8c63ece9
4555432d4b5200 8c63ece9
(none)     eab080
EUC-KR     eab080
cp949      eab080
x          eab080
BIG5       e9999b
CHI        e9999b
SJIS       efbdb0efbda1
JPN        efbdb0efbda1
