--TEST--
substr_lib moves both cut points off trail bytes, follows PHP's rules for negative values and gives false at or beyond the end
--EXTENSIONS--
velmar
--FILE--
<?php
$s = "\xB0\xA1\xB3\xAA\xB4\xD9";   // 가나다 in EUC-KR
$show = function ($v) { echo is_string($v) ? bin2hex($v) . "\n" : var_export($v, true) . "\n"; };
$show(substr_lib($s, 0, 3));     // end rounded forward: 가나
$show(substr_lib($s, 1, 2));     // start moved to 2: 나
$show(substr_lib($s, 1, 0));     // start on a trail byte, nothing taken
$show(substr_lib($s, -2));       // the last syllable
$show(substr_lib($s, 2));        // to the end
$show(substr_lib($s, 0, -2));    // all but the last syllable
$show(substr_lib($s, -100, 2));
$show(substr_lib($s, 2, 100));
$show(substr_lib($s, 6));        // at the end
$show(substr_lib($s, 7, 1));
$show(substr_lib("", 0));
$show(substr_lib("hello world", "6", "3"));  // numeric strings are integers
$show(substr_lib("\xB0\xA1a", 0, 2));  // "a" after trail 0xA1 counts as double-byte material
$show(substr_lib("\xB4\xD9a", 0, 2));  // after trail 0xD9 it does not
$show(substr_lib("\xB0\xA1 \xB3\xAAa", 1, 4));  // the scan ends at the space
$arg = "\xB0\xA1\xB3\xAA";
substr_lib($arg, 1, 1);
echo bin2hex($arg), "\n";        // the caller's string is untouched
?>
--EXPECT--
b0a1b3aa
b3aa

b4d9
b3aab4d9
b0a1b3aa
b0a1
b3aab4d9
false
false
false
776f72
b0a161
b4d9
20b3aa61
b0a1b3aa
