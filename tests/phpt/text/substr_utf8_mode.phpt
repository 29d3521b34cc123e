--TEST--
substr_lib in UTF-8 mode counts each syllable as two bytes and answers in UTF-8
--EXTENSIONS--
velmar
--FILE--
<?php
$s = "가나다라마";
var_dump(substr_lib($s, 0, 3, 1));
var_dump(substr_lib($s, 1, 2, 1));
var_dump(substr_lib($s, -4, null, 1));        // a null length runs to the end
var_dump(substr_lib($s, 4, 100, "1"));
var_dump(substr_lib($s, 10, 1, 1));
var_dump(substr_lib("한글 title 자르기", 0, 9, true));
var_dump(substr_lib("똠방각하", 0, 4, 1));      // extension syllables stay UTF-8
var_dump(substr_lib("€가", 1, 2, 1));            // no CP949 code: one "?" byte
var_dump(substr_lib("😀가나", 0, 3, 1));         // beyond U+FFFF: one "?" never split
var_dump(substr_lib($s, 0, 3, 2));               // any other mode is CP949
?>
--EXPECT--
string(6) "가나"
string(3) "나"
string(6) "라마"
string(9) "다라마"
bool(false)
string(11) "한글 titl"
string(6) "똠방"
string(3) "가"
string(4) "?가"
string(3) "가"
