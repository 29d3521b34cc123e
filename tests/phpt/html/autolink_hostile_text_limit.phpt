--TEST--
autolink_lib on a megabyte made to backtrack stops at the pattern limit with a warning and false, and links it within a larger limit
--EXTENSIONS--
velmar
--INI--
pcre.backtrack_limit=1000000
--FILE--
<?php
$hostile = "see http://a." . str_repeat(",", 1 << 20);
var_dump(autolink_lib($hostile));
ini_set('pcre.backtrack_limit', '100000000');
$text = "see http://a.bc" . str_repeat(",", 3000);
var_dump(autolink_lib($text) === "see <A HREF=\"http://a.bc\" TARGET=\"_blank\">http://a.bc</a>" . str_repeat(",", 3000));
?>
--EXPECTF--
Warning: autolink_lib(): Backtrack limit exhausted in %s on line %d
bool(false)
bool(true)
