--TEST--
uniencode_lib of a text that starts with NUL is empty, and fatal
--EXTENSIONS--
velmar
--FILE--
<?php
echo "before\n";
uniencode_lib("\0\xB0\xA1");
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: Can't use null value of argument 1 in %s on line %d
