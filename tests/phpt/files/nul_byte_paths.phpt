--TEST--
A path holding a NUL byte is refused by every file function (warning, false), and nothing is written
--FILE--
<?php
$dir = sys_get_temp_dir() . "/velmar-nul-" . getmypid();
@mkdir($dir);
chdir($dir);
file_put_contents("x.php", "original");
var_dump(putfile_lib("x.php\0.jpg", "<?php evil();"));
var_dump(file_get_contents("x.php"));
var_dump(getfile_lib("x.php\0.jpg"));
var_dump(readfile_lib("x.php\0.jpg", 1));
var_dump(filelist_lib(".\0/etc"));
unlink("x.php");
rmdir($dir);
?>
--EXPECTF--
Warning: putfile_lib(): Path must not contain any null bytes in %s on line %d
bool(false)
string(8) "original"

Warning: getfile_lib(): Path must not contain any null bytes in %s on line %d
bool(false)

Warning: readfile_lib(): Path must not contain any null bytes in %s on line %d
bool(false)

Warning: filelist_lib(): Path must not contain any null bytes in %s on line %d
bool(false)
