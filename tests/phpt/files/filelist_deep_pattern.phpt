--TEST--
filelist_lib() with a pattern of deeply nested groups: a pattern that does not compile, never a crash
--FILE--
<?php
$d = sys_get_temp_dir();
foreach ([str_repeat("(", 1 << 20), str_repeat("(", 20000) . "a" . str_repeat(")", 20000)] as $p) {
    var_dump(filelist_lib($d, "", $p));
}
// Nesting real patterns use still works, and parentheses in a set are no groups.
var_dump(is_array(filelist_lib($d, "", str_repeat("(", 200) . "." . str_repeat(")", 200))));
var_dump(is_array(filelist_lib($d, "", str_repeat("[(]", 5000))));
?>
--EXPECTF--
Warning: filelist_lib(): Problem REGEX compile in PHP in %s on line %d
bool(false)

Warning: filelist_lib(): Problem REGEX compile in PHP in %s on line %d
bool(false)
bool(true)
bool(true)
