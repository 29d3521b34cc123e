--TEST--
ncrencode_lib writes Korean characters as "&#%d;" (all, or extension characters only); ncrdecode_lib reads five-character references back
--EXTENSIONS--
velmar
--FILE--
<?php
$e = fn(...$a) => bin2hex(ncrencode_lib(...$a));
echo ncrencode_lib("\xB0\xA1\xB3\xAA"), "\n";
echo $e("\xB0\xA1\xB3\xAA", 1), "\n";
echo ncrencode_lib("\x8C\x63", 1), ' ', ncrencode_lib("\x8C\x63", 0), ' ', ncrencode_lib("\x8C\x63"), "\n";
echo ncrencode_lib("abc"), "\n";
// The mode counts as 1 only when its integer value is exactly 1.
foreach (["1", true, 1.9, 2, "2", 0, null, "x"] as $mode) {
    echo var_export($mode, true), ' => ', bin2hex(ncrencode_lib("\xB0\xA1", $mode)), "\n";
}
echo ncrencode_lib("\xA1\xA4"), ' ', ncrdecode_lib(ncrencode_lib("\xA1\xA4")), "\n";
echo bin2hex(ncrdecode_lib("&#44032;&#45208;")), "\n";
echo bin2hex(ncrdecode_lib("x&#44032;y")), "\n";
foreach (["&#65;", "AT&T", "&#4403;", "&#00065;", "&#99999;", "&#-4403;", "&#x0AC00;", "&#44032"] as $s) {
    echo $s, ' => ', ncrdecode_lib($s), "\n";
}
// A byte below 0x80 after a lead byte that it does not complete is kept.
echo bin2hex(ncrencode_lib("\xB0\\\"")), ' ', bin2hex(ncrencode_lib("\xFF<b>")), ' ', bin2hex(ncrencode_lib("\xC9\xA1\x41")), "\n";
echo bin2hex(ncrencode_lib("\xB0\\\"", 1)), ' ', bin2hex(ncrencode_lib("\x81\x5C", 1)), "\n";
echo ncrencode_lib("a\xB0"), "\n";
?>
--EXPECT--
&#44032;&#45208;
b0a1b3aa
&#46624; &#46624; &#46624;
abc
'1' => b0a1
true => b0a1
1.9 => b0a1
2 => 262334343033323b
'2' => 262334343033323b
0 => 262334343033323b
NULL => 262334343033323b
'x' => 262334343033323b
&#183; &#183;
b0a1b3aa
78b0a179
&#65; => &#65;
AT&T => AT&T
&#4403; => &#4403;
&#00065; => &#00065;
&#99999; => &#99999;
&#-4403; => &#-4403;
&#x0AC00; => &#x0AC00;
&#44032 => &#44032
3f5c22 ff3c623e c941
3f5c22 3f5c
a?
