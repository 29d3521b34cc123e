--TEST--
unidecode_lib with an empty charset name ends the script with the same fatal error
--EXTENSIONS--
velmar
--FILE--
<?php
echo "before\n";
unidecode_lib("\\uAC00", "");
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: Can't use null value of argument 1 in %s on line %d
