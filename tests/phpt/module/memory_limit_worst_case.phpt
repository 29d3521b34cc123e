--TEST--
A result that fits under memory_limit is given even where its worst case would not fit
--EXTENSIONS--
velmar
--FILE--
<?php
// 350,000 syllables of UTF-8 (1.05 MB) become 700 KB of EUC-KR; the worst
// case of that direction (every character a reference) is 2.8 MB. The room
// left is more than the result and the chunk it may take, less than the
// worst case.
$utf8 = str_repeat("가", 350000);
$cp949 = str_repeat("\xB0\xA1", 350000);
ini_set('memory_limit', (string)(memory_get_usage(true) + 5 * 1024 * 1024 / 2));
$r = utf8decode_lib($utf8, 'EUC-KR');
var_dump(strlen($r), $r === $cp949);
unset($r);
$r = substr_lib($utf8, 0, 200000, 1);
var_dump(strlen($r));
?>
--EXPECT--
int(700000)
bool(true)
int(300000)
