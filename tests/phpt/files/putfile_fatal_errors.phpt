--TEST--
putfile_lib() that cannot open its file ends the script
--FILE--
<?php
putfile_lib("/nonexistent/velmar/dir/file", "x");
echo "not reached\n";
?>
--EXPECTF--
Fatal error: Can't open /nonexistent/velmar/dir/file in write mode in %s on line %d
