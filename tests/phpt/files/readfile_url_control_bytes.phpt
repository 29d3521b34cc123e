--TEST--
readfile_lib() refuses a URL holding a control byte before any lookup or connection; wrong counts; named arguments
--FILE--
<?php
foreach (["http://127.0.0.1/a\r\nHost: x", "http://127.0.0.1/\0", "HTTP://127.0.0.1/\x7f", "http://127.0.0.1/\t"] as $url) {
    var_dump(readfile_lib($url . "/"));
}
var_dump(readfile_lib());
var_dump(readfile_lib("a", 1, 2));
$dir = sys_get_temp_dir() . "/velmar-named-" . getmypid();
@mkdir($dir);
putfile_lib(text: "named", path: "$dir/n.txt");
var_dump(getfile_lib(limit: 3, path: "$dir/n.txt"), readfile_lib(path: "$dir/n.txt"), filelist_lib(directory: $dir, pattern: "^n"));
unlink("$dir/n.txt");
rmdir($dir);
?>
--EXPECTF--
Warning: readfile_lib(): URL holds a control character; nothing was fetched in %s on line %d
NULL

Warning: readfile_lib(): URL holds a control character; nothing was fetched in %s on line %d
NULL

Warning: readfile_lib(): URL holds a control character; nothing was fetched in %s on line %d
NULL

Warning: readfile_lib(): URL holds a control character; nothing was fetched in %s on line %d
NULL

Warning: Wrong parameter count for readfile_lib() in %s on line %d
NULL

Warning: Wrong parameter count for readfile_lib() in %s on line %d
NULL
string(3) "nam"
string(5) "named"
array(1) {
  [0]=>
  string(5) "n.txt"
}
