--TEST--
postposition_lib picks the form after a consonant or after a vowel, in EUC-KR and in UTF-8 mode
--EXTENSIONS--
velmar
--FILE--
<?php
$k = fn($u) => mb_convert_encoding($u, 'UHC', 'UTF-8');
$pairs = [["사과", "을"], ["책", "가"], ["물", "는"], ["하나", "과"], ["철수", "아"], ["책", "이다"],
          ["apple", "를"], ["book", "를"], ["mall", "를"], ["l", "이"], ["x", "이"],
          ["2", "이"], ["3", "이"], ["12", "이"], ["20", "이"], ["漢", "가"], ["가2", "이"]];
foreach ($pairs as [$word, $particle]) {
    $utf8 = postposition_lib($word, $particle, 1);
    $euc = postposition_lib($k($word), $k($particle));
    echo $word, $utf8, " ", $euc === $k($utf8) ? "same" : "differs: " . bin2hex($euc), "\n";
}
echo bin2hex(postposition_lib("\xB3\xAA", "\xB0\xFA\xB0\xFA")), "\n";   // only one syllable comes back
var_dump(postposition_lib(1999, "와", true));
?>
--EXPECT--
사과를 same
책이 same
물은 same
하나와 same
철수야 same
책이 same
apple를 same
book을 same
mall을 same
l이 same
x가 same
2가 same
3이 same
12가 same
20이 same
漢이 same
가2이 same
bfcd
string(3) "와"
