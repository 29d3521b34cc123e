--TEST--
The information block names the processor and the form each job with several compiled forms took; a form forced through the environment shows there
--EXTENSIONS--
velmar
--SKIPIF--
<?php
if (!extension_loaded('velmar')) die('skip concerns the extension itself: its information block');
if (php_uname('m') !== 'x86_64') die('skip the forced forms are the x86-64 ones');
?>
--ENV--
VELMAR_FORM_SUBSTR=sse2
VELMAR_FORM_BASE64=portable
VELMAR_FORM_CHARSET=sse2
--FILE--
<?php
ob_start();
phpinfo(INFO_MODULES);
$info = ob_get_clean();
foreach (['processor', 'substr form', 'base64 form', 'charset form'] as $row) {
    echo preg_match("/^$row => (.+)$/m", $info, $m) ? "$row: " . ($row === 'processor' ? ($m[1] !== '' ? 'named' : 'empty') : $m[1]) : "$row: missing", "\n";
}
?>
--EXPECT--
processor: named
substr form: sse2
base64 form: portable
charset form: sse2
