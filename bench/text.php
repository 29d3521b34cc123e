<?php
// Calls per second of substr_lib against mb_strcut on Korean text, in one
// run. (postposition_lib has its own race: bench/postposition.)
//
// Five corpora, each in its EUC-KR form (extension syllables as numeric
// references, as boards store them) and in UTF-8, each cut to 30 bytes from
// byte 0, from byte 10 and from a start drawn for each title:
// - syllable titles: KS X 1001 syllables, extension syllables (one in a
//   hundred, so that about a third of the titles hold a reference), hanja,
//   a few ASCII words, tags like "[공지]" and numbers, 20 to 200 bytes;
// - mixed Korean and Latin titles: about a third of the characters Latin
//   letters, digits, spaces and punctuation, as "[공지] iPhone 15 Pro 후기 -
//   배터리 OK" is;
// - long words: a space about one character in seven;
// - titles full of references: one syllable in fifteen an extension syllable;
// - real text: lines of the Korean message catalogs of free programs
//   (bench/text_real.txt, made once by bench/text_real_make.py and
//   committed, so every machine cuts the same text), drawn with a seed.
// Generated titles come from a fixed seed. Every contender runs a few rounds
// over the whole set, alternating; the best round counts.

$count = max(1000, (int)($argv[1] ?? 100000));
$only = $argv[2] ?? '';  // run only the rows whose title holds this
$rounds = 9;
mt_srand(20030302);

$extension_share = 1;  // per hundred syllables
$long_words = false;
$mixed = false;
function syllable(): string
{
    global $extension_share;
    $r = mt_rand(0, 99);
    if ($r < 96 - $extension_share) return chr(mt_rand(0xB0, 0xC8)) . chr(mt_rand(0xA1, 0xFE));  // KS X 1001 syllable
    if ($r < 96) {                                                               // extension syllable
        $t = [mt_rand(0x41, 0x5A), mt_rand(0x61, 0x7A), mt_rand(0x81, 0xFE)][mt_rand(0, 2)];
        return chr(mt_rand(0x81, 0xA0)) . chr($t);
    }
    return chr(mt_rand(0xCA, 0xFD)) . chr(mt_rand(0xA1, 0xFE));                 // hanja
}

// One title in raw CP949 (extension syllables as bytes).
function title(): string
{
    global $long_words, $mixed;
    if ($long_words) return long_title();
    if ($mixed) return mixed_title();
    static $ascii = ['PHP', 'mysql', 'Q&A', 'help', 'board', 'v2.1', 'OK', 'the', 'apache', 'Linux', '!!', '?'];
    static $tags = ["[\xB0\xF8\xC1\xF6]", "[\xC1\xFA\xB9\xAE]", "Re:", "[\xC0\xE2\xB4\xE3]"];  // [공지] [질문] Re: [잡담]
    $want = mt_rand(20, 200);
    $parts = mt_rand(0, 3) == 0 ? [$tags[mt_rand(0, 3)]] : [];
    $len = 0;
    while ($len < $want) {
        $r = mt_rand(0, 99);
        if ($r < 70) {
            $w = '';
            for ($n = mt_rand(1, 4); $n > 0; --$n) $w .= syllable();
        } elseif ($r < 90) {
            $w = $ascii[mt_rand(0, count($ascii) - 1)];
        } else {
            $w = (string)mt_rand(1, 2003);
        }
        $parts[] = $w;
        $len += strlen($w) + 1;
    }
    return implode(' ', $parts);
}

// A title whose words run long: a space about one character in seven, the
// rest syllables and now and then a Latin letter, often right after a
// syllable (where the trail test must weigh the syllable's trail byte).
function long_title(): string
{
    $want = mt_rand(20, 200);
    $title = '';
    while (strlen($title) < $want) {
        if ($title !== '') $title .= ' ';
        for ($n = mt_rand(4, 8); $n > 0; --$n)
            $title .= mt_rand(0, 9) == 0 ? chr(mt_rand(0, 1) ? mt_rand(0x61, 0x7A) : mt_rand(0x41, 0x5A)) : syllable();
    }
    return $title;
}

// A board title where Latin words, model numbers, spaces and punctuation
// stand between short Hangul words: about a third of the characters.
function mixed_title(): string
{
    static $latin = ['iPhone', 'Pro', 'Galaxy', 'S24', 'OK', 'Mac', 'Windows', 'USB-C', '4K', 'LG', 'Ultra', 'AI',
        'PC', 'GPU', 'RTX', 'SSD', 'Wi-Fi', 'app', 'iOS', 'Android', 'vs', 'TV', 'DIY', 'Tesla', 'Model', 'Y', 'PHP',
        'Linux', 'Q&A', 'help', 'v2.1', 'Max', 'mini', 'Air', 'M3', 'Note'];
    static $marks = ['-', '/', '!', '?', '~', '...', '(1)', ':)', '^^', '!!', ',', '+', '&', '#1'];
    static $tags = ["[\xB0\xF8\xC1\xF6]", "[\xC1\xFA\xB9\xAE]", "[\xC8\xC4\xB1\xE2]", "[\xC1\xA4\xBA\xB8]",
        "Re:"];  // [공지] [질문] [후기] [정보] Re:
    static $particles = ["\xC0\xBB", "\xB4\xC2", "\xC0\xCC", "\xBF\xA1\xBC\xAD", "\xB0\xA1"];  // 을 는 이 에서 가
    $want = mt_rand(20, 200);
    $parts = mt_rand(0, 2) == 0 ? [$tags[mt_rand(0, count($tags) - 1)]] : [];
    $len = 0;
    while ($len < $want) {
        $r = mt_rand(0, 99);
        if ($r < 80) {
            $w = '';
            for ($n = mt_rand(2, 7); $n > 0; --$n) $w .= syllable();
            // Now and then a model name written on: "갤럭시S24".
            if (mt_rand(0, 9) == 0) $w .= $latin[mt_rand(0, count($latin) - 1)];
        } elseif ($r < 92) {
            $w = $latin[mt_rand(0, count($latin) - 1)];
            // A particle right after a Latin word: "iPhone을".
            if (mt_rand(0, 3) == 0) $w .= $particles[mt_rand(0, count($particles) - 1)];
        } elseif ($r < 96) {
            $w = (string)mt_rand(1, 2024);
        } else {
            $w = $marks[mt_rand(0, count($marks) - 1)];
        }
        $parts[] = $w;
        $len += strlen($w) + 1;
    }
    return implode(' ', $parts);
}

// The EUC-KR form: extension syllables as references; titles whose form
// falls outside 20-200 bytes are drawn again.
function title_sets(int $count): array
{
    $euc = [];
    $utf8 = [];
    while (count($euc) < $count) {
        $raw = title();
        $e = ncrencode_lib($raw, 1);
        if (strlen($e) < 20 || strlen($e) > 200) continue;
        $u = mb_convert_encoding($raw, 'UTF-8', 'UHC');
        if (strpos($u, '?') !== false && strpos($raw, '?') === false) continue;  // a hole in mbstring's table
        $euc[] = $e;
        $utf8[] = $u;
    }
    return [$euc, $utf8];
}

// The real lines, drawn with the seed until there are $count of them, in
// both forms.
function real_sets(int $count): array
{
    $lines = file(__DIR__ . '/text_real.txt', FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
    $pairs = [];
    foreach ($lines as $u) {
        $raw = mb_convert_encoding($u, 'UHC', 'UTF-8');
        if (mb_convert_encoding($raw, 'UTF-8', 'UHC') !== $u) continue;
        $pairs[] = [ncrencode_lib($raw, 1), $u];
    }
    $euc = [];
    $utf8 = [];
    while (count($euc) < $count) {
        [$e, $u] = $pairs[mt_rand(0, count($pairs) - 1)];
        $euc[] = $e;
        $utf8[] = $u;
    }
    return [$euc, $utf8];
}

// The share of characters that are not Hangul syllables, in UTF-8 titles.
function latin_share(array $utf8): float
{
    $all = $hangul = 0;
    foreach ($utf8 as $u) {
        $all += mb_strlen($u, 'UTF-8');
        $hangul += preg_match_all('/[\x{AC00}-\x{D7A3}]/u', $u);
    }
    return ($all - $hangul) / $all;
}

// What the module says of this processor and the form it chose (the
// module's information block), so that a ratio can be read with them.
function module_facts(): array
{
    ob_start();
    phpinfo(INFO_MODULES);
    $info = ob_get_clean();
    $facts = [];
    foreach (['processor', 'substr form'] as $key) {
        $facts[$key] = preg_match('/^' . preg_quote($key, '/') . ' => (.*)$/m', $info, $m) ? trim($m[1])
            : '(not in the information block of this build)';
    }
    return $facts;
}

$facts = module_facts();
printf("processor: %s\nsubstr form: %s\nPHP %s\n\n", $facts['processor'], $facts['substr form'], PHP_VERSION);

$corpora = [];
$corpora['syllable titles'] = title_sets($count);
$mixed = true;
$corpora['mixed Korean and Latin titles'] = title_sets($count);
$mixed = false;
$long_words = true;
$corpora['long words'] = title_sets($count);
$long_words = false;
$extension_share = 7;
$corpora['titles full of references'] = title_sets($count);
$extension_share = 1;
$corpora['real text'] = real_sets($count);

printf("%d texts in each corpus, each cut to 30 bytes\n", $count);
foreach ($corpora as $name => [$e, $u]) {
    printf("  %-30s %6.1f bytes on average in EUC-KR, %6.1f in UTF-8, %4.1f%% not syllables, %d with references\n",
        $name, array_sum(array_map('strlen', $e)) / $count, array_sum(array_map('strlen', $u)) / $count,
        100 * latin_share($u), count(array_filter($e, fn($t) => strpos($t, '&#') !== false)));
}
echo "\n";

function best(int $rounds, callable $job): float
{
    $best = INF;
    for ($i = 0; $i < $rounds; ++$i) {
        $t = hrtime(true);
        $job();
        $best = min($best, (hrtime(true) - $t) / 1e9);
    }
    return $best;
}

function report(string $job, int $calls, array $times, float $target): bool
{
    [$ours, $theirs] = array_keys($times);
    $ratio = $times[$theirs] / $times[$ours];
    printf("%s\n", $job);
    foreach ($times as $name => $t) printf("  %-28s %12.0f calls/s\n", $name, $calls / $t);
    $ok = $ratio >= $target;
    printf("  ratio %.2fx (target %.1fx) %s\n\n", $ratio, $target, $ok ? "met" : "NOT MET");
    return $ok;
}

$all_ok = true;

// ---- substr_lib against mb_strcut ------------------------------------------

function race(int $rounds, callable $ours, callable $theirs): array
{
    $t_ours = $t_theirs = INF;
    for ($i = 0; $i < $rounds; ++$i) {
        $t_theirs = min($t_theirs, best(1, $theirs));
        $t_ours = min($t_ours, best(1, $ours));
    }
    return [$t_ours, $t_theirs];
}

// A start for every text, the same for both contenders: anywhere in the text.
function random_starts(array $texts): array
{
    mt_srand(19970317);
    return array_map(fn($t) => mt_rand(0, strlen($t) - 1), $texts);
}

foreach ($corpora as $name => [$euc, $utf8]) {
    // Real text counts 1.5x, everything else 1x.
    $target = str_contains($name, 'real') ? 1.5 : 1.0;
    foreach (['EUC-KR' => [$euc, 'UHC', 0], 'UTF-8' => [$utf8, 'UTF-8', 1]] as $mode => [$texts, $mb, $utf8_mode]) {
        $ours_name = $utf8_mode ? 'substr_lib (UTF-8 mode)' : 'substr_lib';
        foreach ([0, 10] as $from) {
            if (!str_contains("$mode $name, from byte $from", $only)) continue;
            [$t_lib, $t_mb] = race($rounds,
                function () use ($texts, $from, $utf8_mode) { foreach ($texts as $s) $r = substr_lib($s, $from, 30, $utf8_mode); },
                function () use ($texts, $from, $mb) { foreach ($texts as $s) $r = mb_strcut($s, $from, 30, $mb); });
            $all_ok &= report("substr_lib vs mb_strcut, $mode $name, from byte $from",
                $count, [$ours_name => $t_lib, "mb_strcut $mb" => $t_mb], $target);
        }
        if (!str_contains("$mode $name, from a random start", $only)) continue;
        $starts = random_starts($texts);
        [$t_lib, $t_mb] = race($rounds,
            function () use ($texts, $starts, $utf8_mode) { foreach ($texts as $i => $s) $r = substr_lib($s, $starts[$i], 30, $utf8_mode); },
            function () use ($texts, $starts, $mb) { foreach ($texts as $i => $s) $r = mb_strcut($s, $starts[$i], 30, $mb); });
        $all_ok &= report("substr_lib vs mb_strcut, $mode $name, from a random start",
            $count, [$ours_name => $t_lib, "mb_strcut $mb" => $t_mb], $target);
    }
}

echo $all_ok ? "all targets met\n" : "some targets NOT MET\n";
exit($all_ok ? 0 : 1);
