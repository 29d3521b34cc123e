--TEST--
unidecode_lib with an end string of 11 bytes ends the script
--EXTENSIONS--
velmar
--FILE--
<?php
echo "before\n";
unidecode_lib("x", "cp949", "\\u", "01234567890");
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: Can't use string over 10 charactors <br />
on unicode start string or end string in %s on line %d
