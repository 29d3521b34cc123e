--TEST--
human_fsize_lib writes its point as "." under a script locale whose decimal point is ","
--EXTENSIONS--
velmar
--SKIPIF--
<?php
$dir = sys_get_temp_dir() . '/velmar-locale-' . getmypid();
@mkdir($dir);
exec('localedef -i de_DE -f UTF-8 ' . escapeshellarg("$dir/de_DE.UTF-8") . ' 2>/dev/null', $out, $code);
putenv("LOCPATH=$dir");
$ok = setlocale(LC_ALL, 'de_DE.UTF-8') && localeconv()['decimal_point'] === ',';
exec('rm -rf ' . escapeshellarg($dir));
if (!$ok) die('skip no decimal-comma locale can be made here');
?>
--FILE--
<?php
$dir = sys_get_temp_dir() . '/velmar-locale-run-' . getmypid();
@mkdir($dir);
exec('localedef -i de_DE -f UTF-8 ' . escapeshellarg("$dir/de_DE.UTF-8") . ' 2>/dev/null');
putenv("LOCPATH=$dir");
var_dump(setlocale(LC_ALL, 'de_DE.UTF-8'));
printf("%.2f\n", 1.5);   // the locale is in force for PHP's own printf
var_dump(human_fsize_lib(1536));
var_dump(human_fsize_lib(1536, 1));
var_dump(human_fsize_lib(1536 * 1024 * 1024, 1));
exec('rm -rf ' . escapeshellarg($dir));
?>
--EXPECT--
string(11) "de_DE.UTF-8"
1,50
string(7) "1.50 KB"
string(21) "1.50 KB (1,536 Bytes)"
string(29) "1.50 GB (1,610,612,736 Bytes)"
