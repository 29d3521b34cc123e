--TEST--
movepage_lib with an empty address is a fatal error without a redirect
--EXTENSIONS--
velmar
--FILE--
<?php
echo "before\n";
movepage_lib("", 3);
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: Can't permit NULL value of url address
 in %s on line %d
