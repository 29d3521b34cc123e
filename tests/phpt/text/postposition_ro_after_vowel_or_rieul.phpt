--TEST--
postposition_lib answers 로 after a vowel or ㄹ and 으로 after any other final consonant, the whole form, in EUC-KR and in UTF-8 mode
--EXTENSIONS--
velmar
--FILE--
<?php
$k = fn($u) => mb_convert_encoding($u, 'UHC', 'UTF-8');
$pairs = [["학교", "으로"], ["물", "으로"], ["서울", "로"], ["집", "로"], ["흙", "로"],
          ["학생", "으로서"], ["칼", "으로써"], ["친구", "로서"], ["책", "로써"],
          ["0", "로"], ["1", "으로"], ["3", "로"], ["7", "으로"], ["8", "으로"], ["9", "으로"], ["10", "로"],
          ["mail", "으로"], ["server", "으로"], ["book", "로"], ["mall", "으로"], ["m", "로"], ["x", "으로"],
          ["Windows 10", "로"], ["PHP 8", "으로"], ["漢", "로"]];
foreach ($pairs as [$word, $particle]) {
    $utf8 = postposition_lib($word, $particle, 1);
    $euc = postposition_lib($k($word), $k($particle));
    echo $word, $utf8, " ", $euc === $k($utf8) ? "same" : "differs: " . bin2hex($euc), "\n";
}
// The answer is the whole form and nothing of the rest of the particle.
echo bin2hex(postposition_lib("\xC1\xFD", "\xB7\xCE\xBC\xAD")), " ", bin2hex(postposition_lib("\xB9\xB0", "\xC0\xB8\xB7\xCE")), "\n";
var_dump(postposition_lib(2027, "으로", true), postposition_lib("책", "로부터", 1));
// 으 alone is no particle.
postposition_lib("책", "으", 1);
?>
--EXPECTF--
학교로 same
물로 same
서울로 same
집으로 same
흙으로 same
학생으로 same
칼로 same
친구로 same
책으로 same
0으로 same
1로 same
3으로 same
7로 same
8로 same
9로 same
10으로 same
mail로 same
server로 same
book으로 same
mall로 same
m으로 same
x로 same
Windows 10으로 same
PHP 8로 same
漢으로 same
c0b8b7ce b7ce
string(3) "로"
string(6) "으로"

Fatal error: %r\xC0\xB8%r is not korean postposition
 in %s on line %d
