<?php
// needs: movepage_lib
// expect: shutdown ran
// The redirect ends the script as exit does: shutdown functions and
// destructors still run, and nothing the handler held is lost.
class Held { function __destruct() { echo "destructor ran\n"; } }
$held = new Held();
register_shutdown_function(function () { echo "shutdown ran\n"; });
movepage_lib(str_repeat("http://example.test/?q=", 1000), 3);
echo "not reached\n";
