--TEST--
postposition_lib reads only the start of a long particle, and shows at most its first seven CP949 bytes when it is unknown
--EXTENSIONS--
velmar
--FILE--
<?php
var_dump(postposition_lib(str_repeat("가", 1000), str_repeat("을", 100000), 1));
echo bin2hex(postposition_lib("\xB0\xA2", str_repeat("\xB0\xA1", 100000) . "xyz")), "\n";
postposition_lib("책", str_repeat("도", 100000), 1);
?>
--EXPECTF--
string(3) "를"
c0cc

Fatal error: %r\xB5\xB5\xB5\xB5\xB5\xB5%r is not korean postposition
 in %s on line %d
