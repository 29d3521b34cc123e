--TEST--
unidecode_lib of an empty text ends the script with a fatal error
--EXTENSIONS--
velmar
--FILE--
<?php
echo "before\n";
unidecode_lib("", "cp949");
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: Can't use null value of argument 1 in %s on line %d
