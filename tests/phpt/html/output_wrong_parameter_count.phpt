--TEST--
The output functions warn about a wrong number of arguments, print nothing and let the script go on
--EXTENSIONS--
velmar
--FILE--
<?php
var_dump(perror_lib());
var_dump(perror_lib(1, 2, 3, 4, 5));
var_dump(pnotice_lib());
var_dump(pnotice_lib("a", 1, 2));
var_dump(movepage_lib());
var_dump(movepage_lib("/", 1, 2));
echo "still running\n";
?>
--EXPECTF--
Warning: Wrong parameter count for perror_lib() in %s on line %d
NULL

Warning: Wrong parameter count for perror_lib() in %s on line %d
NULL

Warning: Wrong parameter count for pnotice_lib() in %s on line %d
NULL

Warning: Wrong parameter count for pnotice_lib() in %s on line %d
NULL

Warning: Wrong parameter count for movepage_lib() in %s on line %d
NULL

Warning: Wrong parameter count for movepage_lib() in %s on line %d
NULL
still running
