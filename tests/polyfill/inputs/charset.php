<?php
// Cases of the charset group for the differential run: the places where the
// quick conversion (mbstring) and the tables part ways, mixed into longer
// texts so that both roads meet in one call; broken sequences at the start,
// the middle and the end; references and escapes that overlap, that have no
// code, that read as C numbers; affixes of every length up to the limit and
// one past it; the charset names the functions know and look-alikes.
declare(strict_types=1);

mt_srand(23032302);

// A text of CP949 with a bit of everything, in a fixed order per seed.
$cp949_pieces = ["\xB0\xA1", "\xC7\xD1\xB1\xDB", "\x81\x41", "\x8C\x63", "\xC6\x52", "\xC6\x53", "\xCA\xA1",
    "\xFD\xFE", "\xA2\xE6", "\xA2\xE7", "\xA1\xA4", "\xC9\xA1", "\xFE\xA1", "\x80", "\xFF", "\x81", "\xB0\x30",
    "\xB0\\", "\x81\x5B", "\x81\x7F", "\x81\x80", 'abc', ' ', '&#44032;', '&', ';', '\\uAC00', "\n"];
$mix = function (array $pieces, int $count): string {
    $s = '';
    for ($i = 0; $i < $count; ++$i) {
        $s .= $pieces[mt_rand(0, count($pieces) - 1)];
    }
    return $s;
};
$cp949_texts = [];
for ($i = 0; $i < 24; ++$i) {
    $cp949_texts[] = $mix($cp949_pieces, mt_rand(1, 40));
}
// Clean texts that the quick road takes whole, and the same with one
// character it must not take.
$clean = "\xC7\xD1\xB1\xB9\xBE\xEE \x8C\x63\xCA\xA1 PHP 5.2 <b>\xB0\xA1</b>";
foreach (["\xA2\xE6", "\xA2\xE7", "\xC9\xA1", "\x80", "\xB0"] as $odd) {
    $cp949_texts[] = $clean . $odd;
    $cp949_texts[] = $odd . $clean;
    $cp949_texts[] = str_repeat($clean, 40) . $odd . str_repeat($clean, 40);
}

$big5_texts = ["\xA4\x40\xA4\x41", "\xA1\x5A", "\xA2\x44", "\xC6\xA1\xC6\xDF\xC8\x75", "\xC8\x76", "\xF9\xD6",
    "\xA3\xE1", "\xA1\x45\xA1\x4E", "a\xA4", "\xA4\x40\xFF\xA4\x40", "\xC7\xF9\xA4\x40" . str_repeat("\xA4\x40", 30),
    "\xA2\xCE\xA4\x40", "\xA4\x7F", "\x80\x40"];
$sjis_texts = ["\x82\xA0\x88\xEA", "\xB1\xB2\xDF", "\x81\x5F", "\x81\x5F\x82\xA0", "\x5C\x7E", "\xA0", "\xFD\xFE",
    "\x81\x7F", "\x81", "\x88\xEA" . str_repeat("\x82\xA0", 20) . "\x81\x5F", "\xEF\x40", "\xEA\xA4\xEA\xA5"];
$utf8_texts = ["가나다", "\xC2\xAE", "\xE2\x82\xAC 가", "똠방각하 ™ ½", "\xEF\xBC\xBC", "\xC2\xA5 \xE2\x80\xBE",
    "\xD0\x81\xD0\xB0", "\xE3\x81\x82\xE3\x82\xA2", "\xEF\xBF\xBD", "\xEF\xBF\xBF", "\xED\xA0\x80가", "\xC0\xAF",
    "\xE0\x80\x80", "a\xA1b", "\xF0\x9F\x98\x80가", "\xF8\x88\x80\x80\x80", "\xEA\xB0", "가\xEA",
    str_repeat("한글 ", 50) . "\xC2\xAE" . str_repeat("한글 ", 50), "\xE4\xB8\x80\xE4\xBA\x8C", "\xEF\xBD\xB1"];

$cases = [];
foreach ($cp949_texts as $t) {
    $cases['utf8encode_lib'][] = [$t];
    $cases['ncrencode_lib'][] = [$t];
    $cases['ncrencode_lib'][] = [$t, 1];
    $cases['uniencode_lib'][] = [$t];
    $cases['uniencode_lib'][] = [$t, '&#x', ';'];
    $cases['uniencode_lib'][] = [$t, '$1', '\\0'];
    $cases['uniencode_lib'][] = [$t, '', ''];
}
foreach ($big5_texts as $t) {
    $cases['utf8encode_lib'][] = [$t, 'BIG5'];
    $cases['utf8encode_lib'][] = [$t, 'chi'];
}
foreach ($sjis_texts as $t) {
    $cases['utf8encode_lib'][] = [$t, 'SJIS'];
    $cases['utf8encode_lib'][] = [$t, 'Jpn'];
}
foreach ($utf8_texts as $t) {
    foreach (['cp949', 'EUC-KR', 'euc_kr', 'BIG5', 'SJIS', 'utf-8', 'EUC-KR ', 'Euc-kR'] as $name) {
        $cases['utf8decode_lib'][] = [$t, $name];
    }
}
// Texts long enough to be read as EUC-KR first: plain ones, and ones whose
// first kilobyte reads so while a later place holds what EUC-KR lacks (an
// extension character, a code without a cell, a lone byte, the two row-A2
// codes, a NUL), or whose first kilobyte ends in half a syllable.
$long = str_repeat("\xB0\xA1\xB3\xAA \xC7\xD1\xB1\xDB\n", 1200);
foreach (['', "\x81\x41", "\xC6\x52", "\xC9\xA1", "\xFE\xFE", "\x80", "\xB0", "\xA2\xE6", "\xA2\xE7", "\0", "\xC8\x41"] as $odd) {
    $cases['utf8encode_lib'][] = [$long . $odd . $long];
    $cases['utf8encode_lib'][] = [$long . $odd, 'CP949'];
}
$cases['utf8encode_lib'][] = ['x' . $long];
$cases['utf8encode_lib'][] = [$long, 'EUC-KR'];
foreach (['BIG-5', 'big5 ', 'SHIFT_JIS', 'sjis', 'CHI', 'EUCKR', "SJIS\0", ''] as $name) {
    $cases['utf8encode_lib'][] = ["\xB0\xA1\x82\xA0\xA4\x40", $name];
}

// References: overlapping, without a code, read as C numbers.
foreach (['&#44032;', '&#&#44032;', '&#&#183;x;', '&#44032;&#44032', '&&#44032;', '&# 4403;', "&#\t1234;", '&#+4403;',
          '&#-4403;', '&#00183;', '&#183;;', '&#183&x;', '&#1&#45;xx;', '&#65535;', '&#55203;', '&#55204;', '&#12288;',
          '&#8364;', '&#174;', '&#x0AC00;', '&#4403;', 'a&#44032;b&#46624;c', str_repeat('&#44032;', 300)] as $t) {
    $cases['ncrdecode_lib'][] = [$t];
}

// Escapes: overlapping starts, no code, letter case, affixes that are
// pattern characters.
$escapes = [
    ['\\uAC00', 'cp949'], ['\\u\\uAC00', 'cp949'], ['\\uAC0', 'cp949'], ['\\u20AC\\uAC00', 'CP949'],
    ['\\uB620', 'euc-kr'], ['\\uB620', 'EUC_KR'], ['\\uac00\\uAc00', 'cp949'], ['1AC00', 'cp949', '', ''],
    ['aaaAC00', 'cp949', 'aa', ''], ['[AC00]', 'cp949', '[', ']'], ['(AC00)', 'euc-kr', '(', ')'],
    ['.AC00*', 'cp949', '.', '*'], ['/AC00/', 'cp949', '/', '/'], ['$AC00$', 'cp949', '$', '$'],
    ['0123456789AC000123456789', 'cp949', '0123456789', '0123456789'], ['AC00;AC00;', 'cp949', '', ';'],
    ['&#xAC00;&#xac00', 'cp949', '&#x', ';'], ['\\uZZZZ\\u0041', 'cp949'], ['\\uD7A3\\uFFFF\\u0000', 'euc-kr'],
];
foreach ($escapes as $e) {
    $cases['unidecode_lib'][] = $e;
}
// Affixes at the limit of ten bytes pass.
$cases['uniencode_lib'][] = ["\xB0\xA1", str_repeat('s', 10), str_repeat('e', 10)];
$cases['unidecode_lib'][] = ['sssssssssAC00', 'cp949', str_repeat('s', 9), ''];
// Fatal errors: each ends the process the same way.
$cases['uniencode_lib'][] = ["\xB0\xA1", str_repeat('s', 11)];
$cases['uniencode_lib'][] = ["\xB0\xA1", '', str_repeat('e', 11)];
$cases['uniencode_lib'][] = ["\0\xB0\xA1"];
$cases['unidecode_lib'][] = ['x', 'utf-8'];
$cases['unidecode_lib'][] = ['x', "cp949\0"];
$cases['unidecode_lib'][] = ['x', "\0cp949"];
$cases['unidecode_lib'][] = ['', 'cp949'];
$cases['unidecode_lib'][] = ['x', ''];
$cases['unidecode_lib'][] = ['x', 'cp949', str_repeat('s', 11)];

return $cases;
