<?php
// What a short call costs: Velmar's functions on the tiniest inputs against
// PHP's own functions of the same argument shape, each printed as
// nanoseconds per call above an empty userland function that takes the same
// arguments. On inputs this small the body is a few instructions, so what is
// measured is the work around it: the count check, fetching the arguments,
// the result and the guard.
//
// Every call site is written out by one template and compiled in a
// namespace, so each function is called the same way (an unqualified name
// looked up once and cached); outside one, PHP compiles strlen() to an
// opcode and no call would be measured. Contenders alternate within every
// round; the best round counts.
//
// Where the peer only takes the same arguments, its own job is next to
// nothing, and ours is not: the third argument gives our core's time for
// the same job and input ("core<TAB>job<TAB>ns" lines from call_core), and
// what the call costs above it, the binding's share, is what is compared.
//
//   php bench/call.php [calls per round] [rounds] [core times]

namespace bench;

$calls = max(10000, (int)($argv[1] ?? 1000000));
$rounds = max(3, (int)($argv[2] ?? 9));
$core = [];  // job => ns of the core alone
foreach (explode("\n", $argv[3] ?? '') as $line) {
    $f = explode("\t", trim($line));
    if (count($f) == 3 && $f[0] === 'core') $core[$f[1]] = (float)$f[2];
}

// One syllable pair in CP949 ("가나") and its first syllable in UTF-8 ("가").
const PAIR = "\xB0\xA1\xB3\xAA";
const WORD_UTF8 = "\xEA\xB0\x80";
const PARTICLE = "\xC0\xBB";  // "을" in CP949

// job => [what it does, Velmar's call, [PHP's call => 'job' when it does the
// same job, 'shape' when it only takes the same arguments], arguments]. The
// target is the fastest peer doing the same job, else the fastest of the shape.
// version_lib() and phpversion() both hand back a constant (PHP copies its
// own on every call, Velmar hands out one made at startup): there the
// binding is all there is.
$jobs = [
    'binding' => ['a constant string, no argument', 'version_lib()',
                  ['phpversion()' => 'job'], []],
    'substr' => ['a 2-byte cut of a 4-byte text', 'substr_lib($a, $b, $c)',
                 ['mb_strcut($a, $b, $c)' => 'job', 'substr($a, $b, $c)' => 'shape'], [PAIR, 0, 2]],
    'postposition' => ['the particle after one syllable', 'postposition_lib($a, $b)',
                       ['str_starts_with($a, $b)' => 'shape', 'strpos($a, $b)' => 'shape'], [PAIR, PARTICLE]],
    'utf8encode' => ['an empty conversion to UTF-8', 'utf8encode_lib($a)',
                     ['mb_convert_encoding($a, "UTF-8", "CP949")' => 'job', 'iconv("CP949", "UTF-8", $a)' => 'job',
                      'strlen($a)' => 'shape'], ['']],
    'utf8decode' => ['an empty conversion from UTF-8', 'utf8decode_lib($a, $b)',
                     ['mb_convert_encoding($a, $b, "UTF-8")' => 'job', 'iconv("UTF-8", $b, $a)' => 'job',
                      'str_starts_with($a, $b)' => 'shape'], ['', 'CP949']],
];

$loops = [];  // source => loop function
function loop_for(string $call, int $arity): string
{
    global $loops;
    $key = "$arity $call";
    if (isset($loops[$key])) return $loops[$key];
    $name = 'loop_' . count($loops);
    $params = implode(', ', array_slice(['$a', '$b', '$c'], 0, $arity));
    eval("namespace bench; function $name(int \$n, $params) { for (\$i = 0; \$i < \$n; ++\$i) \$r = $call; }");
    return $loops[$key] = __NAMESPACE__ . "\\$name";
}

function empty0() {}
function empty1($a) {}
function empty2($a, $b) {}
function empty3($a, $b, $c) {}

// Every loop once, so that nothing is first seen inside a timed round.
$plan = [];
foreach ($jobs as $job => [$what, $ours, $peers, $args]) {
    $arity = count($args);
    $plan[$job] = ['base' => loop_for("empty$arity(" . implode(', ', array_slice(['$a', '$b', '$c'], 0, $arity)) . ')', $arity)];
    $plan[$job][$ours] = loop_for($ours, $arity);
    foreach ($peers as $peer => $kind) $plan[$job][$peer] = loop_for($peer, $arity);
    foreach ($plan[$job] as $loop) $loop(1000, ...$args);
}

$best = [];
for ($round = 0; $round < $rounds; ++$round) {
    foreach ($plan as $job => $contenders) {
        $args = $jobs[$job][3];
        foreach ($contenders as $who => $loop) {
            $t = hrtime(true);
            $loop($calls, ...$args);
            $ns = (hrtime(true) - $t) / $calls;
            $best[$job][$who] = min($best[$job][$who] ?? INF, $ns);
        }
    }
}

printf("%d calls per round, best of %d rounds; ns per call above an empty userland call\n\n", $calls, $rounds);
printf("%-50s %7s   %s\n", 'job and call', 'ns', 'theirs / ours (1 or more: no dearer than PHP\'s own)');
foreach ($jobs as $job => [$what, $ours, $peers, $args]) {
    $base = $best[$job]['base'];
    // A floor of a tenth of a nanosecond: below it the difference is noise.
    $net = fn(string $who) => max(0.1, $best[$job][$who] - $base);
    printf("%s: %s (the empty call itself %.1f ns)\n", $job, $what, $base);
    printf("  %-48s %7.1f\n", $ours, $net($ours));
    $target = null;
    foreach (['job', 'shape'] as $wanted) {
        foreach ($peers as $peer => $kind) {
            if ($kind !== $wanted) continue;
            if ($target === null || ($kind === $peers[$target] && $net($peer) < $net($target))) $target = $peer;
        }
    }
    // Against a peer of the same arguments only, our call less its core.
    $share = null;
    if (isset($core[$job])) {
        $share = max(0.1, $net($ours) - $core[$job]);
        printf("  %-48s %7.1f\n", "its core alone (the same job in a C++ loop)", $core[$job]);
        printf("  %-48s %7.1f\n", "the binding's share (the call less its core)", $share);
    }
    foreach ($peers as $peer => $kind) {
        $mine = $kind === 'shape' && $share !== null ? $share : $net($ours);
        printf("  %-48s %7.1f   %.2fx  %s%s\n", $peer, $net($peer), $net($peer) / $mine,
            $kind === 'job' ? 'same job' : ($share !== null ? "same arguments only, against the binding's share" :
            'same arguments only'), $peer === $target ? ', the target' : '');
    }
    // For bench/all: job, contender, ratio, target.
    $against_share = $peers[$target] === 'shape' && $share !== null;
    printf("ratio\tcall cost: %s\t%s (%s)\t%.2f\t1\n", $job, preg_replace('/\(.*/', '', $target),
        $peers[$target] === 'job' ? 'same job' : ($against_share ? "same arguments, against the binding's share" :
        'same arguments'), $net($target) / ($against_share ? $share : $net($ours)));
}
