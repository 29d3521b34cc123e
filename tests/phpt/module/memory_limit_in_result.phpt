--TEST--
A result that does not fit under the memory limit ends the script with PHP's own error, from inside the handler's guard
--EXTENSIONS--
velmar
--INI--
memory_limit=16M
--FILE--
<?php
register_shutdown_function(function () { echo "\nshutdown ran\n"; });
// Small results far from the limit take the unguarded allocation.
var_dump(ncrencode_lib("\xb0\xa1"));
$text = str_repeat("\xb0\xa1", 1500000);
$refs = ncrencode_lib($text);
echo "not reached\n";
?>
--EXPECTF--
string(8) "&#44032;"

Fatal error: Allowed memory size of 16777216 bytes exhausted %s

shutdown ran
