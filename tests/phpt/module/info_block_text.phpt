--TEST--
The information block lists its rows in order (CLI text)
--EXTENSIONS--
velmar
--SKIPIF--
<?php if (!extension_loaded('velmar')) die('skip concerns the extension itself: its information block'); ?>
--FILE--
<?php
ob_start();
phpinfo(INFO_MODULES);
$info = ob_get_clean();
$start = strpos($info, "\nvelmar\n");
$block = substr($info, $start, strpos($info, "Parse function => enabled", $start) + 25 - $start);
echo trim($block), "\n";
?>
--EXPECTF--
velmar

                         Velmar extension support                         
Build No => 200303020505
Build version => 0.0.5
URL => https://velmar.dev/
Built for PHP => %s
processor => %s
substr form => %s
base64 form => %s
charset form => %s
Function => Support
Check function => enabled
Charset function => NCR code, Naked Unicode 2.0, UTF-8, EUC-KR, CP949
Filesystem function => enabled
HTML function => enabled
Image function => enabled, gd library 2.0 or over
Mail function => enabled
Parse function => enabled
