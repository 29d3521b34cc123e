--TEST--
filelist_lib() of a directory that does not exist ends the script, naming the argument as given
--FILE--
<?php
chdir(sys_get_temp_dir());
filelist_lib("no-such-velmar-dir", "f");
echo "not reached\n";
?>
--EXPECTF--
Fatal error: Can't open no-such-velmar-dir directory in read mode in %s on line %d
