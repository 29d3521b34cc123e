--TEST--
get_hostname_lib(1, ...) names the loopback address as the system resolver does, also in its short forms
--FILE--
<?php
$name = gethostbyaddr("127.0.0.1");
var_dump($name !== "127.0.0.1");
var_dump(get_hostname_lib(1, "127.0.0.1") === $name);
var_dump(get_hostname_lib(1, "127.1") === $name);
var_dump(get_hostname_lib(1, "0x7f.0.0.1") === $name);
var_dump(get_hostname_lib(true, "2130706433") === $name);
?>
--EXPECT--
bool(true)
bool(true)
bool(true)
bool(true)
bool(true)
