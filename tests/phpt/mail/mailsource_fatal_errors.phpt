--TEST--
mailsource_lib ends the script with the first failure in the order sender, recipients, subject, attachment, body; a wrong argument count only warns
--EXTENSIONS--
velmar
--FILE--
<?php
// Each failing call runs in a PHP process of its own, with this extension.
preg_match('~\S+/velmar\.so~', file_get_contents('/proc/self/maps'), $m);
$so = $m[0];
$dir = sys_get_temp_dir() . '/velmar-fatal-' . getmypid();
@mkdir($dir);
file_put_contents("$dir/a.txt", "x");
$missing = "$dir/missing.txt";
$cases = [
    ['', '', '', '', '', '', $missing],
    [' ', "\t", '', '', '', '', $missing],                 // white space only is empty
    ['ko', 'Shop <shop@localhost>', '', '', '', '', $missing],
    ['ko', 's@m.test', '', '', '', '', $missing],
    ['ko', 's@m.test', 'bad, worse,,', '', '', '', $missing],
    ['ko', 's@m.test', 'a@b.test', " \r\n", '', '', $missing],
    ['ko', 's@m.test', 'a@b.test', 'S', '', '', $missing],  // before the empty body
    ['ko', 's@m.test', 'a@b.test', 'S', '', '', "$dir/a.txt\0.txt"],
    ['ko', 's@m.test', 'a@b.test', 'S', '', '', $dir],      // a directory reads as nothing
    ['ko', 's@m.test', 'a@b.test', 'S', 'h', '', '/dev/zero'],  // a device may never end
    ['ko', 's@m.test', 'a@b.test', 'S', '  ', '', "$dir/a.txt"],
    ['ko', 's@m.test', 'a@b.test', 'S', '', 'text alone is no body', ''],
];
foreach ($cases as $args) {
    $code = 'echo "start\n"; mailsource_lib(...unserialize(base64_decode($argv[1]))); echo "not reached\n";';
    // PHP 8.5 and later print a stack trace after a fatal error unless told not to.
    $cmd = [PHP_BINARY, '-n', '-d', "extension=$so", '-d', 'display_errors=stderr', '-d', 'html_errors=0',
            '-d', 'fatal_error_backtraces=0', '-r', $code, base64_encode(serialize($args))];
    $p = proc_open($cmd, [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes);
    $out = stream_get_contents($pipes[1]);
    $err = stream_get_contents($pipes[2]);
    $status = proc_close($p);
    echo trim($out), ' | ', str_replace($dir, 'DIR', trim(preg_replace('/ in Command line code on line \d+/', '', $err))),
         ' | ', $status, "\n";
}
unlink("$dir/a.txt");
rmdir($dir);

var_dump(mailsource_lib('ko', 's@m.test', 'a@b.test', 'S'));
var_dump(mailsource_lib('ko', 's@m.test', 'a@b.test', 'S', 'h', '', '', 'extra'));
echo "still running\n";
?>
--EXPECTF--
start | Fatal error: Don't exist FROM address. | 255
start | Fatal error: Don't exist FROM address. | 255
start | Fatal error: shop@localhost is invalid email address form. | 255
start | Fatal error: Don't exist TO address. | 255
start | Fatal error: Don't exist valid TO address. | 255
start | Fatal error: Don't exists mail subject. | 255
start | Fatal error: Can't open attach file 'DIR/missing.txt' in read mode | 255
start | Warning: mailsource_lib(): Path must not contain any null bytes
Fatal error: Can't open attach file 'DIR/a.txt\0.txt' in read mode | 255
start | Fatal error: Can't open attach file 'DIR' in read mode | 255
start | Fatal error: Can't open attach file '/dev/zero' in read mode | 255
start | Fatal error: Don't exist mail body context | 255
start | Fatal error: Don't exist mail body context | 255

Warning: Wrong parameter count for mailsource_lib() in %s on line %d
NULL

Warning: Wrong parameter count for mailsource_lib() in %s on line %d
NULL
still running
