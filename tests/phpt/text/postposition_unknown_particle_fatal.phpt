--TEST--
postposition_lib with an unknown particle ends the script showing the particle in CP949, before the word is checked
--EXTENSIONS--
velmar
--FILE--
<?php
echo "before\n";
postposition_lib("", "도록", 1);
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: %r\xB5\xB5\xB7\xCF%r is not korean postposition
 in %s on line %d
