--TEST--
uniencode_lib with a start string of 11 bytes ends the script
--EXTENSIONS--
velmar
--FILE--
<?php
echo "before\n";
uniencode_lib("\xB0\xA1", "01234567890");
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: Can't use string over 10 charactors <br />
on unicode start string or end string in %s on line %d
