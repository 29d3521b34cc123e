--TEST--
get_hostname_lib() with an address: empty warns, names and non-addresses come back unchanged, wrong counts
--FILE--
<?php
var_dump(get_hostname_lib(1, ""));
var_dump(get_hostname_lib(0, "192.0.2.1"));
var_dump(get_hostname_lib(1, "host.example"));
var_dump(get_hostname_lib(1, "unknown"));
var_dump(get_hostname_lib(1, "192.0.2.300"));
var_dump(get_hostname_lib(1, "192.0.2.1\0.5"));
$long = str_repeat("a", 5000);
var_dump(get_hostname_lib(1, $long) === $long);
var_dump(get_hostname_lib());
var_dump(get_hostname_lib(1, "a", "b"));
?>
--EXPECTF--
Warning: get_hostname_lib(): address is null value in %s on line %d
bool(false)
string(9) "192.0.2.1"
string(12) "host.example"
string(7) "unknown"
string(11) "192.0.2.300"
string(12) "192.0.2.1%0.5"
bool(true)

Warning: Wrong parameter count for get_hostname_lib() in %s on line %d
NULL

Warning: Wrong parameter count for get_hostname_lib() in %s on line %d
NULL
