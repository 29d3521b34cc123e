<?php
// Cases of the client group for the differential run: user agents of every
// rule and random mixes of the words the rules test (the first rule that
// holds decides, so the mixes hit each rule's neighbours), agents long
// enough for the version patterns to meet the pattern limits; IPv4 texts
// in every form inet_aton reads and just past each of its limits, with
// and without the lookup (only loopback addresses are looked up, so no
// case waits on a resolver); the client's address from REMOTE_ADDR and
// proxy variables; stamps of every number form the C library reads.
declare(strict_types=1);

mt_srand(23032305);

$cases = [];

$agents = ['Mozilla/4.0 (compatible; MSIE 5.5b1; Windows 98)', 'Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)',
    'Opera/9.80 (X11; Linux i686; U; ko) Presto/2.2.15 Version/10.00', 'Mozilla/4.0 (compatible; MSIE 6.0; Windows 2000) Opera 7.0 [en]',
    'Opera/7.23 (Windows XP; U) [ko]', 'Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.2.1) Gecko/20021130',
    'Mozilla/5.0 (X11; U; Linux i686; ko-KR; rv:1.4)', 'Mozilla/5.0 (Macintosh; Galeon)', 'Mozilla/5.0 Gecko Netscape/7.1',
    'Mozilla/5.0 (compatible; Konqueror/3.1; Linux)', 'Mozilla/5.0 (compatible; Konqueror/3.5; FreeBSD)',
    'Lynx/2.8.4rel.1 libwww-FM/2.14', 'w3m/0.5.3+git20230121', 'Links (2.20; Linux 6.1 x86_64; text)', 'Links (0.99',
    'Mozilla/4.79 [en] (Windows NT 5.0; U)', 'Mozilla/4.7 [ko] (Win98; I)', 'Mozilla/4.0 Gecko', 'curl/8.4', '', 'MSIE',
    'Opera', 'Gecko', 'Konqueror', 'Lynx', 'w3m', 'Links', 'Mozilla', 'Mo MSIE x;y', "Mozilla/4.0 (compatible; MSIE \xB0\xA1; Win)",
    "Mozilla/5.0 (\xEA\xB0\x80; a; b; c; rv:\xEA\xB0\x80)", 'Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0',
    'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36'];
foreach ($agents as $agent) {
    $cases['agentinfo_lib'][] = ['args' => [], 'env' => ['HTTP_USER_AGENT' => $agent]];
}
$words = ['Mozilla/5.0 ', 'MSIE ', '(', ')', ';', ' ', 'rv:1.4', 'rv:', 'Gecko', 'Opera/', '9.8', 'Konqueror/', 'Lynx/',
    'w3m/', 'Links (', 'NT', 'Win', 'Linux', '2000', 'XP', 'FreeBSD', '[ko]', '[en]', 'en-US', 'ko-KR', 'Netscape',
    'Galeon', 'b1', 'Mo', 'Mozi', 'a', "\xB0\xA1"];
for ($i = 0; $i < 500; ++$i) {
    $agent = '';
    for ($k = mt_rand(1, 14); $k > 0; --$k) {
        $agent .= $words[mt_rand(0, count($words) - 1)];
    }
    $cases['agentinfo_lib'][] = ['args' => [], 'env' => ['HTTP_USER_AGENT' => $agent]];
}
foreach ([3000, 30000] as $n) {
    foreach (['Mozilla/4.0 (compatible; MSIE ' . str_repeat('x', $n) . ';', str_repeat('Mozilla/5.0 ', intdiv($n, 12)) . 'MSIE (x;',
              'Mozilla/5.0 (' . str_repeat('a;', intdiv($n, 2)) . 'rv:1)', 'Mozilla/5.0 (a;b;c;d;' . str_repeat(' rv:', intdiv($n, 4)) . ') Gecko',
              'Opera/' . str_repeat('9.', intdiv($n, 2)), str_repeat('Konqueror/1', intdiv($n, 11))] as $agent) {
        $cases['agentinfo_lib'][] = ['args' => [], 'env' => ['HTTP_USER_AGENT' => $agent]];
        $cases['agentinfo_lib'][] = ['args' => [], 'env' => ['HTTP_USER_AGENT' => $agent], 'ini' => ['pcre.backtrack_limit' => '1000']];
    }
}
$cases['agentinfo_lib'][] = ['args' => [1, 'two', [3]], 'env' => ['HTTP_USER_AGENT' => 'Lynx/2.8']];

// Texts that read as 127.0.0.1, looked up; texts that read as another
// address or none, not looked up and looked up (no lookup happens for a
// text that is no address).
$loopback = ['127.0.0.1', '127.1', '127.0.1', '0x7f.0.0.1', '0X7F.1', '0177.0.0.1', '017700000001', '2130706433', '0x7f000001',
    '0x7F000001', '127.0.0.01', '127.0.0.1 junk', "127.0.0.1\tx", "127.0.0.1\n", "127.0.0.1\x0B\x0C", '127.00000000000000001'];
foreach ($loopback as $text) {
    $cases['get_hostname_lib'][] = [1, $text];
    $cases['get_hostname_lib'][] = [0, $text];
}
$others = ['127.0.0.256', '127.0.0.0377', '127.0.0.0400', '127.65535', '127.65536', '127.0.65535', '127.0.65536', '127.16777215',
    '127.16777216', '4294967295', '4294967296', '0xffffffff', '0x100000000', '037777777777', '040000000000', '08.1', '09', '0x',
    '0x7g', '0xg', '127.', '.127', '127..1', '127.0.0.1.', '127.0.0.1.1', ' 127.0.0.1', '99999999999999999999', "127.0.0.1\0",
    "127.0.0.1\xA0", '1.2.3.4.5', 'host.example', 'unknown', '0', '0x0', '00', '-1', '+1', '1e3', '１２７.0.0.1', '255.255.255.255'];
foreach ($others as $text) {
    $cases['get_hostname_lib'][] = [0, $text];
    // Only what does not read as an address, or reads as one of loopback's,
    // is looked up.
    if (preg_match('/^(127\.|0x7f|0177)/i', $text) || !preg_match('/^[0-9]/', $text)) {
        $cases['get_hostname_lib'][] = [1, $text];
    }
}
foreach (['0', '1', 'yes', '', 1.5, true, false, null, [], [0]] as $flag) {
    $cases['get_hostname_lib'][] = [$flag, '127.1'];
}
// The client's own address: REMOTE_ADDR from the environment; proxy
// variables are no request variables under the CLI.
foreach ([['REMOTE_ADDR' => '127.0.0.1'], ['REMOTE_ADDR' => '192.0.2.7'], ['REMOTE_ADDR' => ''], ['REMOTE_ADDR' => null],
          ['REMOTE_ADDR' => '127.1', 'HTTP_X_FORWARDED_FOR' => 'unknown, 203.0.113.7', 'HTTP_CLIENT_IP' => '(null)']] as $env) {
    $cases['get_hostname_lib'][] = ['args' => [0], 'env' => $env];
    $cases['get_hostname_lib'][] = ['args' => [1], 'env' => $env];
}
$cases['get_hostname_lib'][] = ['resolve' => 0, 'address' => 'named.example'];

// Stamps.
$numbers = ['0', '1', '0.25', '0.25000000', '100', '1766378000', '-1', '+2', '.5', '5.', '1e3', '1E-2', '1e', '1e+', '0x1A', '0X1p3',
    '0x.8', '0x1.8p1', '0xp1', '0x', '0x1P+4', '0x1p', 'inf', 'INF', 'Infinity', 'infin', 'nan', 'NaN(abc)', 'nan(', '-nan', '-inf',
    ' 7', "\t8", "\n9", 'abc', '', '1,5', '12abc', '1e400', '-1e400', '1e-400', '0x1p-1080', '0x123456789abcdef0123p0',
    '0x1.fffffffffffff8p0', '00012', '1.5e3x', "5\0 7", '4.9e-324', '2.2250738585072014e-308', '0.1', '0.7', '1.005', '2.675',
    '0.125', '0.375', '9007199254740993', '123456789012345678901234567890', '-0', '1e300'];
for ($i = 0; $i < 500; ++$i) {
    $stamp = function () use ($numbers): string {
        return $numbers[mt_rand(0, count($numbers) - 1)] . (mt_rand(0, 5) > 0 ? ' ' : '') . $numbers[mt_rand(0, count($numbers) - 1)];
    };
    $cases['get_microtime_lib'][] = [$stamp(), $stamp()];
}
foreach ([['0.5 100', '0.25 101'], ['0 0', '-0 -0'], ['-0 -0', '0 0'], ['nan 0', 'nan 0'], ['inf 0', 'inf 0'], ['1 1', ''],
          [' ', ' '], ['1 1', 2], [1.5, '1 1'], [null, '1 1'], [true, '1 1'], ['start' => '0 1', 'end' => '0 2']] as $pair) {
    $cases['get_microtime_lib'][] = $pair;
}

return $cases;
