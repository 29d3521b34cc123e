<?php
// Cases of the Korean text group for the differential run: cuts at every
// place of titles that mix syllables, extension syllables (as bytes and as
// references), hanja, letters after trail bytes and spaces, in CP949 and
// in UTF-8; negative and oversized starts and lengths; particles of every
// pair in every form, unknown ones, long ones, ones with NUL; words that end
// in every kind of character the ending test tells apart.
declare(strict_types=1);

$titles = [
    "\xB0\xA1\xB3\xAA\xB4\xD9",                       // 가나다
    "[\xB0\xF8\xC1\xF6] PHP \xC1\xFA\xB9\xAE\xC0\xD4\xB4\xCF\xB4\xD9",
    "&#44034;&#44032;\xB3\xAA x&#46624;y",
    "\x81\x41\xB0\xA1a\xB4\xD9a \x8C\x63Z",
    "\xCA\xA1\xFD\xFE \xC9\xA1\xFF\x80 \xB0",
    "\xB0\xA1 \xB3\xAAa  \xB4\xD9\x81",
    "&#4403;&#99999;&#-4403;&#&#44032;",
    "ab\0\xB0\xA1\0cd",
];
$utf8_titles = ["가나다라마", "한글 title 자르기", "똠방각하 €가 😀가나", "\xEA\xB0\x80\xC2\xAE\xEA\xB0", "a\xA1b 가", "漢字 한자"];

$cases = [];
foreach ($titles as $t) {
    $n = strlen($t);
    for ($start = -$n - 2; $start <= $n + 1; $start += 3) {
        foreach ([null, 0, 1, 2, 3, 5, -1, -3, 100] as $length) {
            $cases['substr_lib'][] = $length === null ? [$t, $start] : [$t, $start, $length];
        }
    }
}
foreach ($utf8_titles as $t) {
    $n = strlen($t);
    for ($start = -$n; $start <= $n; $start += 2) {
        foreach ([null, 1, 2, 3, 4, -2] as $length) {
            $cases['substr_lib'][] = [$t, $start, $length, 1];
        }
    }
    $cases['substr_lib'][] = [$t, 0, 6, '1'];
    $cases['substr_lib'][] = [$t, 0, 6, 2];
    $cases['substr_lib'][] = [$t, '1', '5', true];
}
// Long texts cut near their start, where only the part the cut can look
// at needs converting: spaces after every few characters, references with
// white space in them next to a space, stray bytes and long forms in UTF-8.
$long_euc = str_repeat("\xB0\xA1\xB3\xAAa \x8C\x63&#44034;\xB4\xD9 &# 4403; &#\t1234; x&#44032; \xCA\xA1b\x81 ", 40);
$long_euc_words = str_repeat("\xB0\xA1\xB3\xAA&#44034;\xC7\xD1a\x81\x41", 60) . ' ' . str_repeat("\xB0\xA1", 30);
$long_utf8 = str_repeat("가나a 똠€ \xF8\x88\x80\x80\x80 \xA1가 😀 漢 ", 40);
$long_utf8_words = str_repeat("가나다€\xFC\x84\x80\x80\x80\x80a", 80) . ' ' . str_repeat("라", 20);
// Every space inside a reference that has a code: the part must not end
// inside one.
$spaced_references = str_repeat("\xB0\xA1&# 9633;\xB3", 60) . str_repeat("&#  183;\xB0", 60);
foreach ([[$long_euc, 0], [$long_euc_words, 0], [$spaced_references, 0], [$long_utf8, 1], [$long_utf8_words, 1]] as [$t, $mode]) {
    for ($start = 0; $start <= 60; $start += 7) {
        foreach ([0, 1, 2, 5, 9, 30, 61] as $length) {
            $cases['substr_lib'][] = [$t, $start, $length, $mode];
        }
    }
    $cases['substr_lib'][] = [$t, 0, intdiv(strlen($t), 6), $mode];
    $cases['substr_lib'][] = [$t, 3, strlen($t) - 4, $mode];
}
$cases['substr_lib'][] = ["\xB0\xA1", PHP_INT_MIN, PHP_INT_MAX];
$cases['substr_lib'][] = ["\xB0\xA1", 1, PHP_INT_MIN];
$cases['substr_lib'][] = ["\xB0\xA1\xB3\xAA", 1.9, 2.5];

foreach (["", "\xA1", "\xB0\xA1", "a\xB0", "\xFF", "\x80", "\xEA\xB0\x80", "0", 12, 0.5, true] as $t) {
    $cases['is_hangul_lib'][] = [$t];
}

$particles_utf8 = ['이', '가', '은', '는', '을', '를', '과', '와', '아', '야', '으로', '로', '으로서', '로써', '이다', '가요',
    '을를', '로부터'];
$words_utf8 = ['사과', '책', '물', '서울', '흙', '하나', '漢', '가2', 'apple', 'book', 'mall', 'mail', 'server', 'Bill', 'm', 'x',
    'l', 'R', 'sky', '2027', '10', '7', '0', 'a b', '가 ', '€', '😀', "\xEA\xB0", "가\xB0", "\xB0", '『책』', 'PHP 8', 'ㄱ',
    "\xC2\xAE", 'Ⅷ'];
foreach ($words_utf8 as $w) {
    foreach ($particles_utf8 as $p) {
        $cases['postposition_lib'][] = [$w, $p, 1];
    }
}
$to_cp949 = fn ($s) => mb_convert_encoding($s, 'UHC', 'UTF-8');
foreach (['사과', '책', '물', '하나', 'apple', 'mall', '2', '漢', "\x8C\x63", "\xB0", "a\xB0\xA1", "\xC6\x53", "\xA2\xE6"] as $w) {
    $w = preg_match('//u', $w) ? $to_cp949($w) : $w;
    foreach (['을', '로', '으로써', '와', '야'] as $p) {
        $cases['postposition_lib'][] = [$w, $to_cp949($p)];
        $cases['postposition_lib'][] = [$w, $to_cp949($p), 0];
    }
}
// The quick road of UTF-8 mode and the long one where it gives up: a
// particle whose start is a form only once converted.
$cases['postposition_lib'][] = ['책', "\xC0\xBB", 1];
$cases['postposition_lib'][] = ['책', "을\0x", 1];
$cases['postposition_lib'][] = [1999, '와', true];
$cases['postposition_lib'][] = ['책', '을', '1'];
// Fatal errors, in their order: the particle first, then the word.
$cases['postposition_lib'][] = ['', ''];
$cases['postposition_lib'][] = ['책', '', 1];
$cases['postposition_lib'][] = ['', '도록', 1];
$cases['postposition_lib'][] = ['', "\xC0\xBB"];
$cases['postposition_lib'][] = ['x', "a\0b"];
$cases['postposition_lib'][] = ['책', '으', 1];
$cases['postposition_lib'][] = ['책', str_repeat('도', 50), 1];
$cases['postposition_lib'][] = ['책', "\xB5\xB5\xB5\xB5\xB5"];
$cases['postposition_lib'][] = ['책', "\xEA\xB0\xEA\xB0\x80\xB5\xB5\xB5\xB5", 1];
$cases['postposition_lib'][] = ['책', "\xB0\x30\xB0\x30\xB0\x30\xB0\x30"];

// The quick cut of plain CP949 and what sends a text past it: words with an
// odd number of high bytes, a letter or a bracket after a lead or trail
// byte of 0xA1-0xC6 (and after one of 0xC7 and above, which takes none),
// bytes of 0x80-0xA0 past the cut's end, a reference after it, cuts on
// either byte of a syllable and on the space after it, a start on a trail.
$plain = [
    "\xB0\xA1\xB3\xAA\xB4\xD9 \xB6\xF3\xB8\xB6 PHP",
    "\xB0\xA1\xB3 \xAA\xB4\xD9\xB6 x",
    "\xB0\xA1\xB3\xAA[\xB4\xD9] \xC7\xD1a\xB1\xDB",
    "\xB0\xA1A\xB3\xAA \xB4\xA1z\xB6\xF3",
    "\xB0\xA1\xB3\xAA\xB4\xD9 \x81\x41",
    "\xB0\xA1\xB3\xAA\xB4\xD9\x80 ab",
    "\xB0\xA1\xB3\xAA\xB4\xD9 &#44032;",
    "\xB0\xA1\xB3\xAA\xB4\xD9&#4403 a",
    "Q&A \xB0\xA1\xB3\xAA 2003\xB3\xE2",
    "\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3\xB8\xB6\xB9\xD9",
];
foreach ($plain as $t) {
    for ($length = 1; $length <= strlen($t) + 1; ++$length) {
        $cases['substr_lib'][] = [$t, 0, $length];
    }
    foreach ([1, 2, 3, 5] as $start) {
        $cases['substr_lib'][] = [$t, $start, 4];
        $cases['substr_lib'][] = [$t, $start, 1, 0];
    }
}
// The wrapper's road for a cut from the start: titles whose words are all
// syllables or all letters, or letters and digits before syllables, cut to
// every width (ends on a lead byte, on a trail byte, on the space after a
// word, before a letter, past the end, at exactly the length), and the
// texts it must leave to the group: a reference before or after the cut,
// an extension character (0x81-0xA0 bytes, a letter after a byte of
// 0xA1-0xC6) or a byte of 0x80 before or after it, a word with a letter,
// a bracket, a tilde or a tab after a syllable, a word with an odd number
// of high bytes. The same cuts go with the flag given as 0, 1 and '0',
// with no length, with a zero, negative or huge length, with starts past
// the end and negative ones, and with a fifth argument.
$road = [
    '',
    ' ',
    "\xB0\xA1",
    "\xB0\xA1\xB3\xAA\xB4\xD9 \xB6\xF3\xB8\xB6 PHP \xB9\xD9\xBB\xE7\xBE\xC6\xC0\xDA",
    "OK \xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3 v2.1 Q&A \xC7\xD1",
    "\xB0\xA1\xB3 \xAA\xB4\xD9\xB6 \xB0\xA1\xB3\xAA\xB4",
    "\xB0\xA1  \xB3\xAA\xB4\xD9   \xB6\xF3 ",
    "\xCA\xA1\xFD\xFE \xC9\xA1\xFF\xFE \xC7\xD1\xB1\xDB",
    "\xB0\xA1\xB3\xAA &#44032; \xB4\xD9\xB6\xF3",
    "\xB0\xA1\xB3\xAA \xB4\xD9\xB6\xF3 &#44032;",
    "\xB0\xA1\xB3\xAA \xB4\xD9\xB6\xF3 &#4",
    "\xB0\xA1\x81\x41 \xB4\xD9\xB6\xF3",
    "\xB0\xA1\xB3\xAA \xB4\xD9\xB6\xF3 \x8C\x63",
    "\xB0\xA1\xB3\xAA \xB4\xD9\xB6\xF3 \xB0\xA0",
    "\xB0\xA1\xB3\x80 \xB4\xD9\xB6\xF3",
    "\x80\xB0\xA1 \xB3\xAA\xB4\xD9",
    "\xB0\xA1\xB3\xAA \xB4\xD9\xB6\xF3 \xB0\xA1A",
    "[\xB0\xF8\xC1\xF6] \xB0\xA1\xB3\xAA\xB4\xD9",
    "\xB0\xA1\xB3\xAA \xB4\xD9\xB6\xF3] \xB0\xA1",
    "2003\xB3\xE2 \xB0\xA1\xB3\xAA\xB4\xD9",
    "\xB0\xA1\xB3\xAA\t\xB4\xD9\xB6\xF3 \xB0\xA1",
    "\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3~ \xB0\xA1",
    "\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3\xFF \xB0\xA1",
    "\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3\xB8\xB6\xB9\xD9\xBB\xE7",
];
foreach ($road as $t) {
    for ($length = 1; $length <= strlen($t) + 1; ++$length) {
        $cases['substr_lib'][] = [$t, 0, $length];
    }
    foreach ([[0, 5, 0], [0, 5, 1], [0, 5, '0'], [0, 5, 0.0], [0, 5, null], [0, 0], [0, null], [0, -1], [0, -4], [0, 0, 0],
        [0, PHP_INT_MAX], [0, PHP_INT_MIN], [strlen($t), 3], [strlen($t) + 1, 3], [-2, 3], [-100, 3], [1, 4], ['0', 5],
        [0.0, 5], [0, '5'], [0, 5.0], [0, 5, 0, 0], [0, 5, 0, 'x']] as $more) {
        $cases['substr_lib'][] = [$t, ...$more];
    }
    $cases['substr_lib'][] = [$t];
}
foreach ([null, 12345, 1.5, true] as $t) {
    $cases['substr_lib'][] = [$t, 0, 3];
}
// The road in UTF-8 mode: titles of syllables and printable ASCII cut to
// every width, and what it leaves to the group: a letter or a sign after
// a syllable (after 가 the letter is material of its CP949 form), control
// bytes, NUL, other characters (hanja, jamo, the euro
// sign, the code points either side of the syllables), malformed and
// overlong forms, a syllable cut short at the end.
$utf8_road = [
    '가나다 라마 PHP 바사아자',
    'OK 가나다라 v2.1 Q&A 한',
    '2003년 3월 [공지] 가나',
    '가나 다라~ 마',
    '가나다라A 마',
    '가A 나다',
    '가~ 나 각z',
    "가나\t다라 마",
    "가나\0다라 마",
    "가나\n다라",
    '가 漢字 나',
    '가 ㄱㄴ 나',
    '가나 €다 라',
    "\xEA\xB0\x80\xED\x9E\xA3 \xED\x9E\xA4\xEA\xB0\x80",
    "\xEA\xAF\xBF\xEA\xB0\x80 \xEA\xB0\x81",
    "가나\xEA\xB0",
    "가\xE0\x80\xA0나 다",
    "가\xC2\xA0나 다",
    '  가  나  ',
    '똠방각하 똠 방',
];
foreach ($utf8_road as $t) {
    for ($length = 1; $length <= strlen($t) + 1; ++$length) {
        $cases['substr_lib'][] = [$t, 0, $length, 1];
    }
    foreach ([[0, 4, true], [0, 4, '1'], [0, 4, 1.0], [0, 0, 1], [0, -3, 1], [0, null, 1], [1, 4, 1], [-5, 4, 1], [0, 4, 1, 1]] as $more) {
        $cases['substr_lib'][] = [$t, ...$more];
    }
}
$cases['substr_lib'][] = [str_repeat('가나다 라 ', 200) . "\xFF", 0, 30, 1];
foreach ([254, 255, 256, 257] as $length) {
    $cases['substr_lib'][] = [str_repeat('가나 다 ', 60), 0, $length, 1];
}
// A long title cut near its start: the road looks at all of it.
$cases['substr_lib'][] = [str_repeat("\xB0\xA1\xB3\xAA\xB4 ", 300) . "\x81\x41", 0, 30];
$cases['substr_lib'][] = [str_repeat("\xB0\xA1\xB3\xAA\xB4\xD9 ", 300), 0, 31];
// The tables of the quick postposition road: the same endings reached by
// words of one, two and three bytes and by longer ones, in both modes.
foreach (["\xB0\xA1", "\xC3\xA5", "\xB9\xB0", "a\xB0\xA1", "\xB0\xA1\xB0", "l", "ll", "1", "abc7", "\xA1\xA1", "\xC9\xA1", "\x81\x41"] as $w) {
    foreach (["\xC0\xCC", "\xB0\xA1\xB3\xAA", "\xC0\xB8\xB7\xCE", "\xB7\xCE\xBD\xE1", "\xC0\xB8", "\xB4\xC2"] as $p) {
        $cases['postposition_lib'][] = [$w, $p];
    }
}
foreach (['가', '각', '갈', 'x가', '가나다', 'ab', 'Ab', 'b', 'mm', "\xC2\xAE", "a\xEA\xB0", "\xE0\xA4\x80"] as $w) {
    foreach (['이', '으로', '로부터', '과', '으', '가나'] as $p) {
        $cases['postposition_lib'][] = [$w, $p, 1];
    }
}

return $cases;
