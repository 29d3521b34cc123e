--TEST--
postposition_lib with an empty particle ends the script, before the other checks
--EXTENSIONS--
velmar
--FILE--
<?php
echo "before\n";
postposition_lib("", "");
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: Don't exists postposition
 in %s on line %d
