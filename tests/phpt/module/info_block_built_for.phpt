--TEST--
The information block names the PHP the module was built for: its version, thread safety and API
--EXTENSIONS--
velmar
--SKIPIF--
<?php if (!extension_loaded('velmar')) die('skip concerns the extension itself: its information block'); ?>
--FILE--
<?php
ob_start();
phpinfo(INFO_GENERAL | INFO_MODULES);
$info = ob_get_clean();
preg_match('/^PHP API => (\d+)$/m', $info, $api);
preg_match('/^Built for PHP => (.*)$/m', $info, $row);
$expected = sprintf("%s, %s, API %s", PHP_VERSION, PHP_ZTS ? "thread-safe" : "not thread-safe", $api[1]);
echo $row[1] === $expected ? "matches the running PHP\n" : "row: {$row[1]}\nrunning: $expected\n";
// The same row in the module's own report.
ob_start();
(new ReflectionExtension("velmar"))->info();
echo str_contains(ob_get_clean(), "Built for PHP => $expected") ? "in the module's report\n" : "missing\n";
?>
--EXPECT--
matches the running PHP
in the module's report
