--TEST--
movepage_lib writes the redirect with the address as given and ends the script as exit does: shutdown functions and destructors run
--EXTENSIONS--
velmar
--FILE--
<?php
class Held {
    function __destruct() { echo "destructor ran\n"; }
}
$held = new Held();
register_shutdown_function(function () { echo "shutdown ran\n"; });
echo "before\n";
movepage_lib("/list.php?q=a b", "3");
echo "not reached\n";
?>
--EXPECT--
before
<META http-equiv="refresh" content="3;URL=/list.php?q=a b">
shutdown ran
destructor ran
