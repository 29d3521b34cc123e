--TEST--
mailsource_lib does not attach a file outside open_basedir: PHP's warning, then the fatal error naming the path
--EXTENSIONS--
velmar
--INI--
open_basedir={PWD}
--FILE--
<?php
echo "before\n";
mailsource_lib('en', 's@mail.test', 'a@b.test', 'S', 'h', '', '/etc/hostname');
echo "not reached\n";
?>
--EXPECTF--
before

Warning: mailsource_lib(): open_basedir restriction in effect. File(/etc/hostname) is not within the allowed path(s): (%s) in %s on line %d

Fatal error: Can't open attach file '/etc/hostname' in read mode in %s on line %d
