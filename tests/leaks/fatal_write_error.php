<?php
// needs: putfile_lib
// expect: Fatal error: Error writing to file /dev/full
// A write that fails at the flush: the file is closed before the script ends.
putfile_lib("/dev/full", str_repeat("\xb0\xa1 text ", 100000));
echo "not reached\n";
