<?php
// Calls per second of postposition_lib in UTF-8 mode against a userland
// function built on mb_ord (postposition_userland.php), in one run.
//
// The words are drawn from a fixed seed: eight in ten are one to four
// KS X 1001 syllables, one in ten a Latin word, one in ten a number; each
// gets one of the twelve forms as its particle. Before the race every answer
// of the two is compared. The contenders alternate for a few rounds over
// the whole set; the best round counts.
//
// For information, a second race times the same calls in CP949 mode on the
// words' CP949 forms against a userland loop that only reads its arguments
// and hands back a constant: what any function of this shape costs in PHP.

require __DIR__ . '/postposition_userland.php';

$count = max(1000, (int)($argv[1] ?? 100000));
$rounds = 9;
mt_srand(20030302);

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

function best(callable $job): float
{
    $t = hrtime(true);
    $job();
    return (hrtime(true) - $t) / 1e9;
}

function race(int $rounds, callable $ours, callable $theirs): array
{
    $t_ours = $t_theirs = INF;
    for ($i = 0; $i < $rounds; ++$i) {
        $t_theirs = min($t_theirs, best($theirs));
        $t_ours = min($t_ours, best($ours));
    }
    return [$t_ours, $t_theirs];
}

function report(string $job, int $calls, array $times, ?float $target): bool
{
    [$ours, $theirs] = array_keys($times);
    $ratio = $times[$theirs] / $times[$ours];
    printf("%s\n", $job);
    foreach ($times as $name => $t) printf("  %-28s %12.0f calls/s\n", $name, $calls / $t);
    if ($target === null) {
        printf("  theirs / ours %.2fx (for information)\n\n", $ratio);
        return true;
    }
    $ok = $ratio >= $target;
    printf("  ratio %.2fx (target %.1fx) %s\n\n", $ratio, $target, $ok ? "met" : "NOT MET");
    return $ok;
}

$mismatch = 0;
foreach ($words as $i => $w) {
    if (postposition_lib($w, $particles[$i], 1) !== postposition_mb($w, $particles[$i])) ++$mismatch;
}
printf("postposition: %d words (Hangul, Latin, numbers), %d answers differ between the two\n\n", $count, $mismatch);
$all_ok = $mismatch == 0;

[$t_lib, $t_php] = race($rounds,
    function () use ($words, $particles) { foreach ($words as $i => $w) $r = postposition_lib($w, $particles[$i], 1); },
    function () use ($words, $particles) { foreach ($words as $i => $w) $r = postposition_mb($w, $particles[$i]); });
$all_ok &= report("postposition_lib vs userland mb_ord, UTF-8",
    $count, ['postposition_lib (UTF-8)' => $t_lib, 'userland with mb_ord' => $t_php], 4.0);

// The floor any function of this shape meets: the loop, the call and a
// constant handed back.
function postposition_floor(string $word, string $particle, int $utf8): string
{
    return '';
}
$words949 = array_map(fn($w) => mb_convert_encoding($w, 'UHC', 'UTF-8'), $words);
$particles949 = array_map(fn($p) => mb_convert_encoding($p, 'UHC', 'UTF-8'), $particles);
[$t_lib, $t_floor] = race($rounds,
    function () use ($words949, $particles949) { foreach ($words949 as $i => $w) $r = postposition_lib($w, $particles949[$i]); },
    function () use ($words949, $particles949) { foreach ($words949 as $i => $w) $r = postposition_floor($w, $particles949[$i], 0); });
report("(for information) postposition_lib in CP949 mode vs an empty userland function of the same arguments",
    $count, ['postposition_lib (CP949)' => $t_lib, 'empty userland function' => $t_floor], null);

echo $all_ok ? "all targets met\n" : "some targets NOT MET\n";
exit($all_ok ? 0 : 1);
