--TEST--
File functions take relative paths, relative include-path pieces among them, against the script's working directory after chdir()
--FILE--
<?php
// A thread-safe PHP moves only the request's own working directory on
// chdir(), never the process's: every relative path must follow the
// request's.
$base = sys_get_temp_dir() . "/velmar-chdir-" . getmypid();
@mkdir("$base/lib", 0777, true);
file_put_contents("$base/lib/inc-" . getmypid() . ".txt", "from lib");
$name = "inc-" . getmypid() . ".txt";
chdir($base);

// Pieces joined by ":" are tested one by one; "lib" exists only here.
set_include_path("/nonexistent-velmar:lib");
var_dump(readfile_lib($name, 1));
set_include_path("lib:/nonexistent-velmar");
var_dump(readfile_lib($name, 1));
var_dump(readfile_lib("lib/$name"));

var_dump(putfile_lib("written.txt", "written here"));
var_dump(getfile_lib("written.txt"));
var_dump(file_get_contents("$base/written.txt"));
$list = filelist_lib("lib", "f");
var_dump($list === [$name]);
$message = mailsource_lib("en", "a@b.test", "c@d.test", "S", "<b>h</b>", "t", "lib/$name");
var_dump(str_contains($message, base64_encode("from lib")));

unlink("$base/written.txt");
unlink("$base/lib/$name");
rmdir("$base/lib");
rmdir($base);
?>
--EXPECT--
string(8) "from lib"
string(8) "from lib"
string(8) "from lib"
NULL
string(12) "written here"
string(12) "written here"
bool(true)
bool(true)
