<?php
// Cases of the checks group for the differential run: every byte at each
// place of an address or a name where the classes differ (local part,
// domain label, domain rest, host label, path, scheme), random mixes of
// the bytes and pieces that decide (separators, schemes, "..", NUL, Korean
// bytes in EUC-KR and UTF-8), long texts good to the last byte and bad only
// there; tables: random tag sequences with attributes, case and digits,
// well-formed nested tables with a few bytes cut out, deep nesting, tags
// that never close.
declare(strict_types=1);

mt_srand(23032303);

$cases = [];
$text_checks = ['is_email_lib', 'is_url_lib', 'check_uristr_lib', 'check_filename_lib'];
$add = function (string $text) use (&$cases, $text_checks): void {
    foreach ($text_checks as $f) {
        $cases[$f][] = [$text];
    }
};

$templates = ['a{}b@example.com', 'me@ex{}ample.com', 'me@example.c{}m', 'http://ex{}ample.com/', 'http://example.com/{}',
    'ht{}p://a.b', 'na{}me'];
for ($b = 0; $b < 256; ++$b) {
    foreach ($templates as $template) {
        $add(str_replace('{}', chr($b), $template));
    }
}

$pieces = ['a', 'Z', '0', '.', '@', ':', '/', '-', '_', '%', '~', '?', '&', '#', '=', '+', ' ', '\\', "\xB0\xA1",
    "\xC7\xD1\xB1\xB9", "\xEA\xB0\x80", "\xFF", "\x80", "\0", '..', 'http://', 'HTTPS://', 'Ftp://', 'telnet://',
    'news://', 'mms://', 'x.y', '@a.b', '.com', ';'];
for ($i = 0; $i < 400; ++$i) {
    $text = '';
    for ($k = mt_rand(0, 9); $k > 0; --$k) {
        $text .= $pieces[mt_rand(0, count($pieces) - 1)];
    }
    $add($text);
}

$korean = "\xB0\xA1\xB3\xAA\xB4\xD9\xC7\xD1\xB1\xB9";
foreach ([
    "$korean@$korean.com", "user@example.$korean", "http://$korean.example.kr/$korean", "http://www.example.com/$korean?q=$korean",
    "\xEA\xB0\x80\xEB\x82\x98@example.com", "http://\xEA\xB0\x80.kr/", "file $korean.txt", "$korean\\$korean.hwp",
] as $text) {
    $add($text);
}

// Long texts: good throughout, and the same with one bad byte at the end.
$long_good = [
    'is_email_lib' => str_repeat('a.b-', 16384) . '@host.' . str_repeat('c', 1000),
    'is_url_lib' => 'http://host.' . str_repeat("p/\xB0\xA1?=&", 8192),
    'check_uristr_lib' => str_repeat("a_-\xB0\xA1", 16384),
    'check_filename_lib' => str_repeat("a b.\\%\xC7\xD1", 8192),
];
foreach ($long_good as $f => $text) {
    $cases[$f][] = [$text];
    $cases[$f][] = [$text . '/'];
    $cases[$f][] = [$text . "\0"];
    $cases[$f][] = [$text . '..'];
}

// Tables.
$tags = ['<TABLE>', '<TR>', '<TH>', '<TD>', '</TD>', '</TH>', '</TR>', '</TABLE>', '<table border=1>', '<tr align=center>',
    '<Td 12>', '</tAbLe >', '<thead>', '42', 'x', "\n", '<table', '>', '<TABLEX>', '</TRX>', '<b>', '</table', '<tr>'];
for ($i = 0; $i < 500; ++$i) {
    $html = '';
    for ($k = mt_rand(0, 24); $k > 0; --$k) {
        $html .= $tags[mt_rand(0, count($tags) - 1)];
    }
    $cases['check_htmltable_lib'][] = [$html];
}
$table = function (int $depth) use (&$table): string {
    $html = '<table>';
    for ($r = mt_rand(1, 2); $r > 0; --$r) {
        $html .= '<tr>';
        for ($c = mt_rand(1, 2); $c > 0; --$c) {
            $head = mt_rand(0, 3) === 0;
            $html .= $head ? '<th>' : '<td>';
            if ($depth < 5 && mt_rand(0, 2) === 0) {
                $html .= $table($depth + 1);
            }
            $html .= $head ? '</th>' : '</td>';
        }
        $html .= '</tr>';
    }
    return $html . '</table>';
};
for ($i = 0; $i < 300; ++$i) {
    $html = $table(0);
    if (mt_rand(0, 1) === 1) {
        $at = mt_rand(0, strlen($html) - 1);
        $html = substr($html, 0, $at) . substr($html, $at + mt_rand(1, 6));
    }
    $cases['check_htmltable_lib'][] = [$html];
}
// Nesting deep enough for the removal to take many passes, one tag wrong
// at the deepest place and at the outermost.
foreach ([23, 24, 25, 200, 3000] as $depth) {
    $nested = str_repeat('<table><tr><td>', $depth) . 'x' . str_repeat('</td></tr></table>', $depth);
    $cases['check_htmltable_lib'][] = [$nested];
    $inner = strpos($nested, '</td>');
    $cases['check_htmltable_lib'][] = [substr_replace($nested, '</th>', $inner, 5)];
    $cases['check_htmltable_lib'][] = [substr($nested, 0, -8) . '</tr>'];
    $cases['check_htmltable_lib'][] = [str_repeat('<table><tr><td>x</td></tr></table>', $depth)];
}
foreach (["<table>\0<tr><td></td></tr></table>", str_repeat('<table', 5000) . '>', '>' . str_repeat('<table', 5000),
          "<TABLE>\xB0\xA1<TR><TD>\xC7\xD1</TD></TR></TABLE>", '<table><tr><td>1</td></tr></table>99'] as $html) {
    $cases['check_htmltable_lib'][] = [$html];
}

$cases['is_iis_lib'] = [[], [1]];
$cases['is_windows_lib'] = [[], ['x']];

return $cases;
