--TEST--
getfiletype_lib() returns the text after the last dot, false without one
--FILE--
<?php
foreach (["photo.JPG", "archive.tar.gz", "name.", ".htaccess", "dir.d/README", "README", "", 12.5] as $name) {
    var_dump(getfiletype_lib($name));
}
var_dump(getfiletype_lib());
var_dump(getfiletype_lib("a.b", "c"));
?>
--EXPECTF--
string(3) "JPG"
string(2) "gz"
string(0) ""
string(8) "htaccess"
string(8) "d/README"
bool(false)
bool(false)
string(1) "5"

Warning: Wrong parameter count for getfiletype_lib() in %s on line %d
NULL

Warning: Wrong parameter count for getfiletype_lib() in %s on line %d
NULL
