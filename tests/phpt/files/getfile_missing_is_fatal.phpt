--TEST--
getfile_lib() of a missing file ends the script with its fatal error
--FILE--
<?php
echo "before\n";
getfile_lib("/nonexistent/velmar/none.txt");
echo "not reached\n";
?>
--EXPECTF--
before

Fatal error: Can't open /nonexistent/velmar/none.txt in read mode in %s on line %d
