<?php
// Calls per second of substr_lib against mb_strcut on board titles, and of
// postposition_lib against a userland function built on mb_ord, in one run.
//
// Titles are generated from a fixed seed, 20 to 200 bytes in their EUC-KR
// form: KS X 1001 syllables, extension syllables (written as numeric
// references in the EUC-KR form, as boards store them), hanja, ASCII words,
// tags like "[공지]" and numbers. Extension syllables are rare in real
// Korean text; here one syllable in a hundred is one, so that about a third
// of the titles hold a reference. A second set, where one syllable in
// fifteen is an extension syllable, shows the cost when most cuts meet
// references. The UTF-8 set holds the same titles. Every contender runs a
// few rounds over the whole set, alternating; the best round counts.

$count = max(1000, (int)($argv[1] ?? 100000));
$rounds = 9;
mt_srand(20030302);

$extension_share = 1;  // per hundred syllables
$long_words = false;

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
    global $long_words;
    if ($long_words) return long_title();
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

[$euc, $utf8] = title_sets($count);
$with_references = count(array_filter($euc, fn($t) => strpos($t, '&#') !== false));
$extension_share = 7;
[$euc_heavy, $utf8_heavy] = title_sets($count);
$with_references_heavy = count(array_filter($euc_heavy, fn($t) => strpos($t, '&#') !== false));
$extension_share = 1;
$long_words = true;
[$euc_long, $utf8_long] = title_sets($count);
$bytes_euc = array_sum(array_map('strlen', $euc));
$bytes_utf8 = array_sum(array_map('strlen', $utf8));
printf("%d titles, %.1f bytes on average in EUC-KR, %.1f in UTF-8; each cut to 30 bytes\n",
    $count, $bytes_euc / $count, $bytes_utf8 / $count);
printf("%d of them hold a numeric reference (%d in the set with many extension syllables)\n",
    $with_references, $with_references_heavy);
printf("a set of %d titles whose words run long, %.1f bytes on average in EUC-KR\n\n",
    $count, array_sum(array_map('strlen', $euc_long)) / $count);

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

[$t_lib, $t_mb] = race($rounds,
    function () use ($euc) { foreach ($euc as $s) $r = substr_lib($s, 0, 30); },
    function () use ($euc) { foreach ($euc as $s) $r = mb_strcut($s, 0, 30, 'UHC'); });
$all_ok &= report("substr_lib vs mb_strcut, EUC-KR with references",
    $count, ['substr_lib' => $t_lib, 'mb_strcut UHC' => $t_mb], 1.0);

[$t_lib, $t_mb] = race($rounds,
    function () use ($utf8) { foreach ($utf8 as $s) $r = substr_lib($s, 0, 30, 1); },
    function () use ($utf8) { foreach ($utf8 as $s) $r = mb_strcut($s, 0, 30, 'UTF-8'); });
$all_ok &= report("substr_lib vs mb_strcut, UTF-8",
    $count, ['substr_lib (UTF-8 mode)' => $t_lib, 'mb_strcut UTF-8' => $t_mb], 1.0);

[$t_lib, $t_mb] = race($rounds,
    function () use ($euc_long) { foreach ($euc_long as $s) $r = substr_lib($s, 0, 30); },
    function () use ($euc_long) { foreach ($euc_long as $s) $r = mb_strcut($s, 0, 30, 'UHC'); });
$all_ok &= report("substr_lib vs mb_strcut, EUC-KR, words that run long",
    $count, ['substr_lib' => $t_lib, 'mb_strcut UHC' => $t_mb], 1.0);

[$t_lib, $t_mb] = race($rounds,
    function () use ($utf8_long) { foreach ($utf8_long as $s) $r = substr_lib($s, 0, 30, 1); },
    function () use ($utf8_long) { foreach ($utf8_long as $s) $r = mb_strcut($s, 0, 30, 'UTF-8'); });
$all_ok &= report("substr_lib vs mb_strcut, UTF-8, words that run long",
    $count, ['substr_lib (UTF-8 mode)' => $t_lib, 'mb_strcut UTF-8' => $t_mb], 1.0);

// Cuts that do not start at the beginning (the second line of a title, a
// piece after a tag).
[$t_lib, $t_mb] = race($rounds,
    function () use ($euc) { foreach ($euc as $s) $r = substr_lib($s, 10, 30); },
    function () use ($euc) { foreach ($euc as $s) $r = mb_strcut($s, 10, 30, 'UHC'); });
$all_ok &= report("substr_lib vs mb_strcut, EUC-KR, cut from byte 10",
    $count, ['substr_lib' => $t_lib, 'mb_strcut UHC' => $t_mb], 1.0);

[$t_lib, $t_mb] = race($rounds,
    function () use ($utf8) { foreach ($utf8 as $s) $r = substr_lib($s, 10, 30, 1); },
    function () use ($utf8) { foreach ($utf8 as $s) $r = mb_strcut($s, 10, 30, 'UTF-8'); });
$all_ok &= report("substr_lib vs mb_strcut, UTF-8, cut from byte 10",
    $count, ['substr_lib (UTF-8 mode)' => $t_lib, 'mb_strcut UTF-8' => $t_mb], 1.0);

[$t_lib, $t_mb] = race($rounds,
    function () use ($euc_heavy) { foreach ($euc_heavy as $s) $r = substr_lib($s, 0, 30); },
    function () use ($euc_heavy) { foreach ($euc_heavy as $s) $r = mb_strcut($s, 0, 30, 'UHC'); });
report("(for information) the same, one syllable in fifteen an extension syllable",
    $count, ['substr_lib' => $t_lib, 'mb_strcut UHC' => $t_mb], 1.0);

// ---- postposition_lib against userland -------------------------------------

require __DIR__ . '/postposition_userland.php';

$forms = ['이', '가', '은', '는', '을', '를', '과', '와', '아', '야', '으로', '로'];
$words = [];
$particles = [];
while (count($words) < $count) {
    $r = mt_rand(0, 99);
    if ($r < 80) {
        $w = '';
        for ($n = mt_rand(1, 4); $n > 0; --$n) $w .= chr(mt_rand(0xB0, 0xC8)) . chr(mt_rand(0xA1, 0xFE));
        $w = mb_convert_encoding($w, 'UTF-8', 'UHC');
    } elseif ($r < 90) {
        $w = ['apple', 'book', 'mall', 'PHP', 'Linux', 'Bill', 'sky', 'show', 'm', 'x'][mt_rand(0, 9)];
    } else {
        $w = (string)mt_rand(0, 9999);
    }
    $words[] = $w;
    $particles[] = $forms[mt_rand(0, count($forms) - 1)];
}
$mismatch = 0;
foreach ($words as $i => $w) {
    if (postposition_lib($w, $particles[$i], 1) !== postposition_mb($w, $particles[$i])) ++$mismatch;
}
[$t_lib, $t_php] = race($rounds,
    function () use ($words, $particles) { foreach ($words as $i => $w) $r = postposition_lib($w, $particles[$i], 1); },
    function () use ($words, $particles) { foreach ($words as $i => $w) $r = postposition_mb($w, $particles[$i]); });
printf("postposition: %d words (Hangul, Latin, numbers), %d answers differ between the two\n", $count, $mismatch);
$all_ok &= $mismatch == 0;
$all_ok &= report("postposition_lib vs userland mb_ord, UTF-8",
    $count, ['postposition_lib (UTF-8)' => $t_lib, 'userland with mb_ord' => $t_php], 3.0);

echo $all_ok ? "all targets met\n" : "some targets NOT MET\n";
exit($all_ok ? 0 : 1);
