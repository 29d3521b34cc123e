--TEST--
putfile_lib() overwrite, append by the value 1 only, NUL bytes written whole, empty path
--FILE--
<?php
$dir = sys_get_temp_dir() . "/velmar-putfile-" . getmypid();
@mkdir($dir);
$f = "$dir/t";
$steps = [
    ["first", null],       // created
    ["second", 1],         // appended after a line feed
    ["third", 2],          // any value but 1 overwrites
    ["fourth", "1"],       // "1" converts to 1
    ["fifth", true],       // true too
    ["a\0b\0c", 0],        // NUL bytes are data
];
foreach ($steps as [$text, $append]) {
    $r = $append === null ? putfile_lib($f, $text) : putfile_lib($f, $text, $append);
    echo json_encode($append), " ", var_export($r, true), " ", json_encode(file_get_contents($f)), "\n";
}
putfile_lib("$dir/new", "alone", 1);
echo json_encode(file_get_contents("$dir/new")), "\n";
putfile_lib("$dir/empty", "");
var_dump(filesize("$dir/empty"));
var_dump(putfile_lib("", "x"));
var_dump(putfile_lib("$dir/x"));
array_map("unlink", glob("$dir/*"));
rmdir($dir);
?>
--EXPECTF--
null NULL "first"
1 NULL "first\nsecond"
2 NULL "third"
"1" NULL "third\nfourth"
true NULL "third\nfourth\nfifth"
0 NULL "a\u0000b\u0000c"
"alone"
int(0)
bool(false)

Warning: Wrong parameter count for putfile_lib() in %s on line %d
NULL
