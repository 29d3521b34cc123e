--TEST--
postposition_lib with an empty word ends the script
--EXTENSIONS--
velmar
--FILE--
<?php
echo "before\n";
postposition_lib("", "\xC0\xBB");
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: String is too short
 in %s on line %d
