--TEST--
get_microtime_lib() gives end minus start with two decimals, false for stamps of the wrong form
--FILE--
<?php
var_dump(get_microtime_lib("0.50000000 100", "0.25000000 101"));
var_dump(get_microtime_lib("0.25000000 101", "0.50000000 100"));
var_dump(get_microtime_lib("words here", "0.5 2"));
var_dump(get_microtime_lib("0 0", "0.50000000 1766378000"));
var_dump(strlen(get_microtime_lib("0 0", "0 1e300")));
$start = microtime();
usleep(20000);
$e = get_microtime_lib($start, microtime());
var_dump((bool)preg_match('/^0\.0[2-9]$|^0\.[1-9]\d$/', $e));
var_dump(get_microtime_lib("", "0.5 100"));
var_dump(get_microtime_lib("0.5", "0.5 100"));
var_dump(get_microtime_lib("0.5 100", "100"));
var_dump(get_microtime_lib("0.5 100"));
var_dump(get_microtime_lib("1 1", "2 2", "3 3"));
?>
--EXPECTF--
string(4) "0.75"
string(5) "-0.75"
string(4) "2.50"
string(13) "1766378000.50"
int(304)
bool(true)
bool(false)
bool(false)
bool(false)

Warning: Wrong parameter count for get_microtime_lib() in %s on line %d
NULL

Warning: Wrong parameter count for get_microtime_lib() in %s on line %d
NULL
