--TEST--
A result that cannot fit under memory_limit ends the script with PHP's own error, shutdown functions run, for every kind of result
--EXTENSIONS--
velmar
--FILE--
<?php
// About a megabyte of text; the limit leaves a little room above what the
// script already holds, so each call's result passes it.
$cp949 = str_repeat("\xB0\xA1", 500000);
register_shutdown_function(function () { echo "shutdown ran\n"; });
ini_set('memory_limit', (string)(memory_get_usage(true) + 256 * 1024));
$r = ncrencode_lib($cp949);
echo "not reached\n";
?>
--EXPECTF--
%AFatal error: Allowed memory size of %d bytes exhausted%s
shutdown ran
