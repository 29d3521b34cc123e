<?php
// Cases of the html group for the differential run: the autolink corpus of
// bench/ and random mixes of the pieces each of the nineteen steps looks
// for (schemes, user parts, the hiding marks, entities, anchors, mailto
// links, attributes, tags over lines, parentheses, downloads, embed tags),
// for Internet Explorer and for other browsers; texts that run into the
// pattern limits, at the default limits and at small ones; alert texts
// built of every escape and every byte the escaping treats apart, to
// graphical and text browsers; redirects and error pages with every kind
// of address, flag and delay.
declare(strict_types=1);

require_once dirname(__DIR__, 3) . '/bench/autolink_corpus.php';

mt_srand(23032304);

$cases = [];
$firefox = 'Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0';
$msie = 'Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)';
$agents = [null, $firefox, $msie];

foreach (autolink_corpus(90, 2303) as $i => $post) {
    $cases['autolink_lib'][] = ['args' => [$post], 'env' => ['HTTP_USER_AGENT' => $agents[$i % 3]]];
}

$pieces = ['http://', 'https://', 'HTTP://', 'ftp://', 'mms://', 'news://', 'www.example.com', 'a.b', 'x', '/', '/path',
    '?q=1&r=2', '#frag', '(', ')', '(x)', '.', ',', ';', ':', ' ', "\n", '@', 'me@example.com', 'a.b@c.de', 'x@y.co.kr?s=1',
    '_HTTPAT_', 'HTTPAT', '_orig', 'http_orig', '#-#', '&quot;', '&gt;', '&lt;', '&amp;', '!quot', '!LT', '<a href="', '">',
    '</a>', '</A></a>', '<A HREF=', '<img src="', '<IMG SRC="', '<embed src=x>', '<EMBED', 'velmar_no_action', 'mailto:',
    'href=', 'src=', 'background=', 'codebase=', '<td ', '>', '<', '"', "'", '=', "\xB0\xA1", "\xC7\xD1\xB1\xB9",
    "\xEA\xB0\x80", '+', "\n+\n", '.zip" TARGET="_blank"', '" target="_blank"', '.gif', '[1]', 'guest@', 'user:pw@',
    "\xFF", '%20', '~', "=\xB0\xA1", '!'];
for ($i = 0; $i < 900; ++$i) {
    $text = '';
    for ($k = mt_rand(1, 16); $k > 0; --$k) {
        $text .= $pieces[mt_rand(0, count($pieces) - 1)];
    }
    $cases['autolink_lib'][] = ['args' => [$text], 'env' => ['HTTP_USER_AGENT' => $agents[$i % 3]]];
}

// Texts that make the patterns work hard, at the default limits and at
// limits small enough that some steps stop on some of them.
$hard = [];
foreach ([300, 3000, 30000] as $n) {
    $hard[] = 'see http://a.' . str_repeat(',', $n);
    $hard[] = 'see http://a.b/' . str_repeat('(a)', intdiv($n, 3)) . ' x';
    $hard[] = 'see http://a.b/' . str_repeat('(', $n);
    $hard[] = str_repeat('a@', $n) . 'b.com';
    $hard[] = 'me@' . str_repeat('a.', $n) . '123';
    $hard[] = '<a href="mailto:x@' . str_repeat('b', $n) . '.c1">';
    $hard[] = '<a ' . str_repeat('href=', intdiv($n, 5)) . ' http://x';
    $hard[] = '<' . str_repeat("a\n", $n) . '>';
    $hard[] = '<img ' . str_repeat('src', intdiv($n, 3)) . '=http://a.b/c';
    $hard[] = str_repeat('http://a.example/x user@b.example ', intdiv($n, 30));
    $hard[] = 'x@y.co' . str_repeat('?a=b&', intdiv($n, 5));
    $hard[] = 'http://a.b/=' . str_repeat("\xB0\xA1", $n);
    $hard[] = str_repeat('http://', intdiv($n, 7)) . 'a.b';
}
foreach ($hard as $text) {
    $cases['autolink_lib'][] = ['args' => [$text], 'env' => ['HTTP_USER_AGENT' => $firefox]];
    foreach (['1000', '20000'] as $limit) {
        $cases['autolink_lib'][] = ['args' => [$text], 'env' => ['HTTP_USER_AGENT' => $firefox],
            'ini' => ['pcre.backtrack_limit' => $limit]];
    }
    $cases['autolink_lib'][] = ['args' => [$text], 'env' => ['HTTP_USER_AGENT' => $msie], 'ini' => ['pcre.jit' => '0']];
}

// Alert texts.
$alert = ['\\', '\\\\', "'", '#', "\n", "\r", '<', '</', '<!--', '<!-', '\\n', '\\x4', '\\x41', '\\xZZ', '\\u12', '\\u00e9',
    '\\u{1F600}', '\\u{110000}', '\\u{}', '\\u{0000000041}', '\\u{10FFFF}', '\\u{', '\\uZZZZ', '\\0', '\\01', '\\5', '\\x',
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80", "\xE2", 'a', ' ', "\xB0\xA1", '\\"', '\\t', "\\\xE2\x80\xA8", "\\\n",
    "\\\r", '\\\'', '\\#'];
for ($i = 0; $i < 600; ++$i) {
    $text = '';
    for ($k = mt_rand(1, 9); $k > 0; --$k) {
        $text .= $alert[mt_rand(0, count($alert) - 1)];
    }
    $cases['pnotice_lib'][] = ['args' => [$text, 1], 'env' => ['HTTP_USER_AGENT' => $firefox]];
}
$browsers = [null, '', $firefox, 'Lynx/2.8.9rel.1', 'Links (2.20; Linux)', 'w3m/0.5.3', 'lynx links W3M', $msie];
foreach ($browsers as $agent) {
    foreach ([0, 1, '1', '0', 'yes', 2.5, null, true, -1] as $flag) {
        $cases['pnotice_lib'][] = ['args' => ["Saved #2 'x'\n</script>", $flag], 'env' => ['HTTP_USER_AGENT' => $agent]];
    }
}
$cases['pnotice_lib'][] = ['args' => ['message' => 'named', 'script_flag' => 1], 'env' => ['HTTP_USER_AGENT' => $firefox]];
$cases['pnotice_lib'][] = ['args' => ['', 1]];
$cases['pnotice_lib'][] = ['args' => [str_repeat("It's \\#1\n", 20000), 1], 'env' => ['HTTP_USER_AGENT' => $firefox]];

// Error pages and redirects: each ends the script.
$addresses = ['1', '', 'notice', '/next.php', '/a b?c="d"<e>', "/x\r\nSet-Cookie: a=b", "/\x7F\x01\xB0\xA1", 'http://example.com/?q=a b',
    'javascript:alert(1)', '0'];
foreach ($addresses as $i => $action) {
    $agent = $browsers[$i % count($browsers)];
    $cases['perror_lib'][] = ['args' => ["Problem '#1'\n", 1, $action, 3], 'env' => ['HTTP_USER_AGENT' => $agent]];
    $cases['perror_lib'][] = ['args' => ["Problem '#1'\n", 0, $action, $i - 3], 'env' => ['HTTP_USER_AGENT' => $firefox]];
}
foreach ([[''], ['msg'], ['msg', 1], ['msg', 1, ''], ['msg', 0, '/x', 0], ['msg', 0, '/x', '7'], ['msg', '1', '/x', 'abc'],
          ['msg', [], [], []], ['message' => 'named', 'delay' => 2, 'action' => '/next.php'], ['m', 1, '1', 5, 6]] as $args) {
    $cases['perror_lib'][] = ['args' => $args, 'env' => ['HTTP_USER_AGENT' => $firefox]];
}
foreach (['/list.php?q=a b', "/x\"><script>alert(1)</script>\r\nSet-Cookie: a=b", "/\t\x00\x1F\x7F\xB0\xA1", 'http://example.com/',
          ''] as $i => $url) {
    $cases['movepage_lib'][] = [$url];
    $cases['movepage_lib'][] = [$url, [$i, '3', -1, 2.9, null][$i]];
}
$cases['movepage_lib'][] = ['url' => '/named', 'delay' => 4];

return $cases;
