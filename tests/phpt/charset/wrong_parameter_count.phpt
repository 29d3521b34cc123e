--TEST--
Each charset function warns about an argument count it does not take, returns NULL, and the script goes on
--EXTENSIONS--
velmar
--FILE--
<?php
var_dump(ncrencode_lib());
var_dump(ncrencode_lib("a", 1, 2));
var_dump(ncrdecode_lib());
var_dump(ncrdecode_lib("a", "b"));
var_dump(uniencode_lib());
var_dump(uniencode_lib("a", "b", "c", "d"));
var_dump(unidecode_lib("a"));
var_dump(unidecode_lib("a", "cp949", "b", "c", "d"));
var_dump(utf8encode_lib());
var_dump(utf8encode_lib("a", "b", "c"));
var_dump(utf8decode_lib("abc"));
var_dump(utf8decode_lib("a", "b", "c"));
echo "still running\n";
?>
--EXPECTF--
Warning: Wrong parameter count for ncrencode_lib() in %s on line %d
NULL

Warning: Wrong parameter count for ncrencode_lib() in %s on line %d
NULL

Warning: Wrong parameter count for ncrdecode_lib() in %s on line %d
NULL

Warning: Wrong parameter count for ncrdecode_lib() in %s on line %d
NULL

Warning: Wrong parameter count for uniencode_lib() in %s on line %d
NULL

Warning: Wrong parameter count for uniencode_lib() in %s on line %d
NULL

Warning: Wrong parameter count for unidecode_lib() in %s on line %d
NULL

Warning: Wrong parameter count for unidecode_lib() in %s on line %d
NULL

Warning: Wrong parameter count for utf8encode_lib() in %s on line %d
NULL

Warning: Wrong parameter count for utf8encode_lib() in %s on line %d
NULL

Warning: Wrong parameter count for utf8decode_lib() in %s on line %d
NULL

Warning: Wrong parameter count for utf8decode_lib() in %s on line %d
NULL
still running
