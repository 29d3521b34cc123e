--TEST--
readfile_lib() of local files: trimmed path, not found, NUL bytes, relative paths, fatal open error
--FILE--
<?php
$dir = sys_get_temp_dir() . "/velmar-readfile-" . getmypid();
// The script ends in a fatal error, and --CLEAN-- would run in another
// process: the folder goes on the way out, and a socket left by an earlier
// process of the same number goes first.
@unlink("$dir/sock");
@mkdir($dir);
register_shutdown_function(function () use ($dir) {
    @unlink("$dir/a.txt"); @unlink("$dir/sock"); @rmdir($dir);
});
file_put_contents("$dir/a.txt", "alpha\0beta");
chdir($dir);
foreach (["$dir/a.txt", "  $dir/a.txt\n", "\t a.txt \r\n", "a.txt"] as $path) {
    echo json_encode($path === "$dir/a.txt" ? "absolute" : str_replace($dir, "DIR", $path)), " => ", json_encode(readfile_lib($path)), "\n";
}
var_dump(readfile_lib("$dir/missing.txt"));
var_dump(readfile_lib("  "));
var_dump(readfile_lib(str_repeat("x/", 3000) . "long"));
var_dump(readfile_lib("a.txt\0.jpg"));
// A socket file is there but cannot be opened as a file.
$server = stream_socket_server("unix://$dir/sock");
readfile_lib("$dir/sock");
echo "not reached\n";
?>
--EXPECTF--
"absolute" => "alpha\u0000beta"
"  DIR\/a.txt\n" => "alpha\u0000beta"
"\t a.txt \r\n" => "alpha\u0000beta"
"a.txt" => "alpha\u0000beta"

Warning: readfile_lib(): File/URL %s/missing.txt is not found 
 in %s on line %d
string(0) ""

Warning: readfile_lib(): File/URL  is not found 
 in %s on line %d
string(0) ""

Warning: readfile_lib(): Path %s cannot be resolved in %s on line %d
bool(false)

Warning: readfile_lib(): Path must not contain any null bytes in %s on line %d
bool(false)

Fatal error: Can't open %s/sock in read mode in %s on line %d
