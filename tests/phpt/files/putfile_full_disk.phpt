--TEST--
putfile_lib() on a full device (/dev/full) is a write error, not silence
--SKIPIF--
<?php if (!is_writable("/dev/full")) die("skip no /dev/full"); ?>
--FILE--
<?php
putfile_lib("/dev/full", "small text that fits the buffer");
echo "not reached\n";
?>
--EXPECTF--
Fatal error: Error writing to file /dev/full in %s on line %d
