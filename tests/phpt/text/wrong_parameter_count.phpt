--TEST--
Each Korean text function warns about an argument count it does not take, returns NULL, and the script goes on
--EXTENSIONS--
velmar
--FILE--
<?php
var_dump(is_hangul_lib());
var_dump(is_hangul_lib("a", "b"));
var_dump(substr_lib("abc"));
var_dump(substr_lib("abc", 0, 1, 1, 1));
var_dump(postposition_lib("abc"));
var_dump(postposition_lib("abc", "x", 1, 1));
echo "still running\n";
?>
--EXPECTF--
Warning: Wrong parameter count for is_hangul_lib() in %s on line %d
NULL

Warning: Wrong parameter count for is_hangul_lib() in %s on line %d
NULL

Warning: Wrong parameter count for substr_lib() in %s on line %d
NULL

Warning: Wrong parameter count for substr_lib() in %s on line %d
NULL

Warning: Wrong parameter count for postposition_lib() in %s on line %d
NULL

Warning: Wrong parameter count for postposition_lib() in %s on line %d
NULL
still running
