--TEST--
unidecode_lib with a charset name other than euc-kr, euc_kr or cp949 ends the script, naming it
--EXTENSIONS--
velmar
--FILE--
<?php
echo "before\n";
unidecode_lib("x", "utf-8");
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: Unknown encoding "utf-8" in %s on line %d
