--TEST--
is_iis_lib is 0 outside IIS and is_windows_lib is 0 on a build for Linux; both take no arguments
--EXTENSIONS--
velmar
--SKIPIF--
<?php if (PHP_OS_FAMILY === 'Windows') die('skip the build for Windows answers 1'); ?>
--FILE--
<?php
var_dump(PHP_SAPI, is_iis_lib(), is_windows_lib());
var_dump(is_iis_lib("isapi"), is_windows_lib(1));
?>
--EXPECTF--
string(3) "cli"
int(0)
int(0)

Warning: Wrong parameter count for is_iis_lib() in %s on line %d

Warning: Wrong parameter count for is_windows_lib() in %s on line %d
NULL
NULL
