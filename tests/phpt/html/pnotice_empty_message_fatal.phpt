--TEST--
pnotice_lib with an empty message is a fatal error and prints nothing of its own
--EXTENSIONS--
velmar
--FILE--
<?php
echo "before\n";
pnotice_lib("", 1);
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: Can't use null value of argument 1
 in %s on line %d
