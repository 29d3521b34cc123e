--TEST--
getfile_lib() limits compared as unsigned, NUL bytes kept, empty path, a directory
--FILE--
<?php
$dir = sys_get_temp_dir() . "/velmar-getfile-" . getmypid();
@mkdir($dir);
$file = "$dir/hundred";
file_put_contents($file, str_repeat("0123456789", 9) . "ab\0cd\0ef\0\n");
foreach ([null, 0, 10, 99, 100, 200, -1, "10", PHP_INT_MIN] as $limit) {
    $got = $limit === null ? getfile_lib($file) : getfile_lib($file, $limit);
    echo json_encode($limit), " => ", strlen($got), " ", $got === substr(file_get_contents($file), 0, strlen($got)) ? "same" : "DIFFERENT", "\n";
}
var_dump(getfile_lib(""));
var_dump(getfile_lib($dir));
chdir($dir);
var_dump(getfile_lib("hundred", 4));
var_dump(getfile_lib());
var_dump(getfile_lib(1, 2, 3));
unlink($file);
rmdir($dir);
?>
--EXPECTF--
null => 100 same
0 => 100 same
10 => 10 same
99 => 99 same
100 => 100 same
200 => 100 same
-1 => 100 same
"10" => 10 same
%s => 100 same
bool(false)
string(0) ""
string(4) "0123"

Warning: Wrong parameter count for getfile_lib() in %s on line %d
NULL

Warning: Wrong parameter count for getfile_lib() in %s on line %d
NULL
