--TEST--
mailsource_lib: the Date line never names a second before the one PHP's time() gave just before the call, also where a second ends (time() and a coarse clock can differ by a tick there)
--EXTENSIONS--
velmar
--INI--
date.timezone=UTC
--FILE--
<?php
// Calls over two ends of a second (at most three seconds, a bounded count).
$first = time();
$calls = $early = 0;
$stop = microtime(true) + 3;
while (time() < $first + 3 && microtime(true) < $stop && $calls < 3000000) {
    $before = time();
    $m = mailsource_lib('en', 'Shop <shop@mail.test>', 'a@b.test', 'S', 'h');
    preg_match('/^Date: (.*?)\r\n/m', $m, $d);
    if (strtotime($d[1]) < $before) $early++;
    $calls++;
}
echo $calls > 1000 ? "many calls" : "only $calls calls", ", over ", time() - $first, " second ends\n";
echo "dates before time(): $early\n";
?>
--EXPECTF--
many calls, over %r[23]%r second ends
dates before time(): 0
