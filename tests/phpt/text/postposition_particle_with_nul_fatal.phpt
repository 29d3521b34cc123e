--TEST--
postposition_lib with an unknown particle that holds a NUL shows the particle up to the NUL and the whole message after it
--EXTENSIONS--
velmar
--FILE--
<?php
register_shutdown_function(function () { echo "shutdown\n"; });
postposition_lib("x", "a\0b");
echo "not reached\n";
?>
--EXPECTF--
Fatal error: a is not korean postposition
 in %s on line %d
shutdown
