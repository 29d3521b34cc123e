--TEST--
buildno_lib and version_lib ignore their arguments and match the module's version
--EXTENSIONS--
velmar
--FILE--
<?php
var_dump(buildno_lib(), buildno_lib(1, 2, 3));
var_dump(version_lib(), version_lib(1, 2, 3));
var_dump(phpversion('velmar') === version_lib());
var_dump(extension_loaded('velmar'));
?>
--EXPECT--
string(12) "200303020505"
string(12) "200303020505"
string(5) "0.0.5"
string(5) "0.0.5"
bool(true)
bool(true)
