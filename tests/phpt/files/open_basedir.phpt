--TEST--
open_basedir holds for every file function: PHP's own warning, false, nothing read or written
--INI--
open_basedir={PWD}
--FILE--
<?php
$outside = "/tmp/velmar-basedir-outside-" . getmypid();
var_dump(getfile_lib("/etc/hostname"));
var_dump(putfile_lib($outside, "x"));
var_dump(file_exists($outside));
var_dump(readfile_lib("/etc/hostname"));
var_dump(filelist_lib("/etc"));
var_dump(getfile_lib(__DIR__ . "/../files/" . str_repeat("../", 64) . "etc/hostname"));  // past the root at any depth
// Inside the allowed tree all of them work.
$inside = __DIR__ . "/basedir-" . getmypid() . ".txt";
var_dump(putfile_lib($inside, "inside"));
var_dump(getfile_lib($inside), readfile_lib($inside));
var_dump(in_array(basename($inside), filelist_lib(__DIR__, "f")));
unlink($inside);
?>
--EXPECTF--
Warning: getfile_lib(): open_basedir restriction in effect. File(/etc/hostname) is not within the allowed path(s): (%s) in %s on line %d
bool(false)

Warning: putfile_lib(): open_basedir restriction in effect. File(/tmp/velmar-basedir-outside-%d) is not within the allowed path(s): (%s) in %s on line %d
bool(false)

Warning: file_exists(): open_basedir restriction in effect. File(/tmp/velmar-basedir-outside-%d) is not within the allowed path(s): (%s) in %s on line %d
bool(false)

Warning: readfile_lib(): open_basedir restriction in effect. File(/etc/hostname) is not within the allowed path(s): (%s) in %s on line %d
bool(false)

Warning: filelist_lib(): open_basedir restriction in effect. File(/etc) is not within the allowed path(s): (%s) in %s on line %d
bool(false)

Warning: getfile_lib(): open_basedir restriction in effect. File(/etc/hostname) is not within the allowed path(s): (%s) in %s on line %d
bool(false)
NULL
string(6) "inside"
string(6) "inside"
bool(true)
