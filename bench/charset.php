<?php
// Throughput of Velmar's charset functions against what a PHP user would
// otherwise call (mbstring, iconv), on the same input, in one run. Every
// contender is given its fastest call for the job: mb_convert_encoding and
// iconv on whole strings, and mb_encode_numericentity (mb_convert_encoding
// to HTML-ENTITIES gives the same bytes, several times slower) for the
// references.
//
// First comes the memory pass: substr() of the Korean UTF-8 corpus, a plain
// copy of that many bytes into a fresh string, which no conversion of it
// can beat by much; the throughput target of the Korean jobs is 1.2 GB/s
// or that pass, whichever is lower. The processor and the compiled form the
// conversions run (VELMAR_FORM_CHARSET=sse2, avx2 or avx512 forces one) are
// named at the top, as the module's information block gives them.
//
// Corpora are generated from a fixed seed: Korean (words of one to five
// syllables: 95% KS X 1001 syllables, 3% extension syllables, 2% hanja;
// between them ASCII words, punctuation and markup), Chinese in Big5 and
// Japanese in Shift_JIS (kana, kanji, a little half-width katakana), each of
// at least the size asked for. Every job runs its contenders in turn, round
// after round; the best time of each counts. Outputs are compared, so that the contenders are
// doing the same job. Peak memory is that of one call beyond what was held
// before it, against the bound of the input plus the call's worst-case
// output plus 64 KiB.

$megabytes = max(10, (int)($argv[1] ?? 12));
// --form: only Velmar's Korean jobs, in the form VELMAR_FORM_CHARSET names.
$form_only = ($argv[2] ?? '') === '--form';
$target = $megabytes * 1024 * 1024;
$rounds = 9;
mt_srand(20030302);

function words(int $target, callable $word): string
{
    $ascii = ['the', 'velmar', 'page', 'http', 'index', 'PHP', 'mail', 'board', '2003', 'list', 'reply', 'user'];
    $tags = ['<p>', '</p>', '<br />', '<a href="/board/view.php?id=1234">', '</a>', '<b>', '</b>', "\n"];
    $parts = [];
    $size = 0;
    while ($size < $target) {
        $r = mt_rand(0, 99);
        if ($r < 8) $w = $ascii[mt_rand(0, count($ascii) - 1)];
        elseif ($r < 12) $w = $tags[mt_rand(0, count($tags) - 1)];
        elseif ($r < 15) $w = '.';
        else $w = $word();
        $parts[] = $w;
        $size += strlen($w) + 1;
    }
    return implode(' ', $parts);
}

function korean_word(): string
{
    $w = '';
    for ($n = mt_rand(1, 5); $n > 0; --$n) {
        $r = mt_rand(0, 99);
        if ($r < 95) $w .= chr(mt_rand(0xB0, 0xC8)) . chr(mt_rand(0xA1, 0xFE));          // KS X 1001 syllable
        elseif ($r < 98) $w .= chr(mt_rand(0x81, 0xA0)) . chr([mt_rand(0x41, 0x5A), mt_rand(0x61, 0x7A), mt_rand(0x81, 0xFE)][mt_rand(0, 2)]);  // extension syllable
        else $w .= chr(mt_rand(0xCA, 0xFD)) . chr(mt_rand(0xA1, 0xFE));                    // hanja
    }
    return $w;
}

function chinese_word(): string
{
    $w = '';
    for ($n = mt_rand(1, 4); $n > 0; --$n) {
        $t = mt_rand(0, 1) ? mt_rand(0x40, 0x7E) : mt_rand(0xA1, 0xFE);
        $w .= chr(mt_rand(0xA4, 0xC5)) . chr($t);  // frequently used hanzi
    }
    return $w;
}

function sjis(int $row, int $col): string
{
    $r = $row - 0x21;
    $k = $col - 0x21 + (($r & 1) ? 94 : 0);
    $lead = ($r >> 1) + 0x81;
    if ($lead > 0x9F) $lead += 0x40;
    $trail = $k + 0x40;
    if ($trail > 0x7E) $trail++;
    return chr($lead) . chr($trail);
}

function japanese_word(): string
{
    $w = '';
    for ($n = mt_rand(1, 5); $n > 0; --$n) {
        $r = mt_rand(0, 99);
        if ($r < 45) $w .= sjis(0x24, mt_rand(0x21, 0x73));         // hiragana
        elseif ($r < 60) $w .= sjis(0x25, mt_rand(0x21, 0x76));     // katakana
        elseif ($r < 95) $w .= sjis(mt_rand(0x30, 0x4E), mt_rand(0x21, 0x7E));  // kanji, level 1
        else $w .= chr(mt_rand(0xB1, 0xDD));                        // half-width katakana
    }
    return $w;
}

// One round: the call's time, its peak memory beyond what was held before
// it, and its result.
function time_once(callable $f, string $input): array
{
    gc_collect_cycles();
    memory_reset_peak_usage();
    $before = memory_get_usage();
    $t = hrtime(true);
    $out = $f($input);
    $elapsed = (hrtime(true) - $t) / 1e9;
    return [$elapsed, memory_get_peak_usage() - $before, $out];
}

// Every contender of a job, round after round in turn, so that a spell of
// load on a shared machine falls on all of them alike rather than on all
// the rounds of one; the best round of each counts. Returns, per contender,
// MB/s, peak memory and the last result.
function measure(array $contenders, string $input, int $rounds): array
{
    $best = array_fill_keys(array_keys($contenders), INF);
    $peak = array_fill_keys(array_keys($contenders), 0);
    $outs = [];
    for ($i = 0; $i < $rounds; ++$i) {
        foreach ($contenders as $name => $f) {
            $outs[$name] = null;
            [$elapsed, $used, $outs[$name]] = time_once($f, $input);
            $best[$name] = min($best[$name], $elapsed);
            $peak[$name] = max($peak[$name], $used);
        }
    }
    $results = [];
    foreach ($contenders as $name => $f) {
        $results[$name] = [strlen($input) / 1048576 / $best[$name], $peak[$name], $outs[$name]];
    }
    return $results;
}

function fmt_mem(int $bytes): string { return sprintf('%.1f MiB', $bytes / 1048576); }

// A row of the module's information block ("charset form => avx512").
function info_row(string $row): string
{
    ob_start();
    phpinfo(INFO_MODULES);
    $info = ob_get_clean();
    return preg_match('/^' . preg_quote($row, '/') . ' => (.*)$/m', $info, $m) ? trim($m[1]) : 'not named';
}
$cpu = info_row('processor');
if ($cpu === 'not named' && preg_match('/^model name\s*:\s*(.*)$/m', (string)@file_get_contents('/proc/cpuinfo'), $m)) {
    $cpu = $m[1];
}
if (!$form_only) {
    echo "processor\t$cpu\n";
    echo "charset form\t" . info_row('charset form') . "\n";
    echo "Generating corpora of at least $megabytes MB each...\n";
}
$korean = words($target, 'korean_word');
if ($form_only) {
    $korean_utf8 = mb_convert_encoding($korean, 'UTF-8', 'UHC');
    $speeds = [];
    foreach (['CP949 -> UTF-8' => [$korean, fn($s) => utf8encode_lib($s)],
              'UTF-8 -> CP949' => [$korean_utf8, fn($s) => utf8decode_lib($s, 'cp949')],
              'ncrencode_lib (all)' => [$korean, fn($s) => ncrencode_lib($s)]] as $job => [$input, $f]) {
        $speeds[] = sprintf('%s %.0f MB/s', $job, measure(['Velmar' => $f], $input, $rounds)['Velmar'][0]);
    }
    $asked = getenv('VELMAR_FORM_CHARSET');
    $named = info_row('charset form');
    printf("  form %s%s: %s\n", $asked, $named === 'not named' || $named === $asked ? '' : " (runs $named)",
        implode(', ', $speeds));
    exit(0);
}
$chinese = words($target, 'chinese_word');
$japanese = words($target, 'japanese_word');
$korean_utf8 = mb_convert_encoding($korean, 'UTF-8', 'UHC');
$chinese_utf8 = mb_convert_encoding($chinese, 'UTF-8', 'BIG-5');
$japanese_utf8 = mb_convert_encoding($japanese, 'UTF-8', 'SJIS');
printf("Korean CP949 %.1f MB (UTF-8 %.1f MB), Chinese Big5 %.1f MB, Japanese Shift_JIS %.1f MB\n\n",
    strlen($korean) / 1048576, strlen($korean_utf8) / 1048576, strlen($chinese) / 1048576, strlen($japanese) / 1048576);

// The memory pass, as a job of its own before the others.
$copy = measure(['copy' => fn($s) => substr($s, 1)], $korean_utf8, $rounds);
$memory_pass = $copy['copy'][0];
$copy = null;
printf("memory pass\t%d MB/s\n", $memory_pass);
$floor = min(1200, $memory_pass);
printf("(the Korean jobs' throughput target: %d MB/s)\n\n", $floor);

$entity_map = [0x80, 0xFFFF, 0, 0xFFFF];
$n = fn($s) => strlen($s);
// name, input, target ratio, velmar, worst-case output of the velmar call, others
$jobs = [
    ['CP949 -> UTF-8', $korean, 6, fn($s) => utf8encode_lib($s), fn($s) => intdiv(strlen($s), 2) * 3 + strlen($s) % 2, [
        'mbstring' => fn($s) => mb_convert_encoding($s, 'UTF-8', 'UHC'),
        'iconv' => fn($s) => iconv('CP949', 'UTF-8', $s)]],
    ['UTF-8 -> CP949', $korean_utf8, 6, fn($s) => utf8decode_lib($s, 'cp949'), fn($s) => 2 * strlen($s), [
        'mbstring' => fn($s) => mb_convert_encoding($s, 'UHC', 'UTF-8'),
        'iconv' => fn($s) => iconv('UTF-8', 'CP949', $s)]],
    ['Big5 -> UTF-8', $chinese, 4, fn($s) => utf8encode_lib($s, 'BIG5'), fn($s) => intdiv(strlen($s), 2) * 3 + strlen($s) % 2, [
        'mbstring' => fn($s) => mb_convert_encoding($s, 'UTF-8', 'BIG-5'),
        'iconv' => fn($s) => iconv('BIG5', 'UTF-8', $s)]],
    ['UTF-8 -> Big5', $chinese_utf8, 4, fn($s) => utf8decode_lib($s, 'BIG5'), fn($s) => 2 * strlen($s), [
        'mbstring' => fn($s) => mb_convert_encoding($s, 'BIG-5', 'UTF-8'),
        'iconv' => fn($s) => iconv('UTF-8', 'BIG5', $s)]],
    ['Shift_JIS -> UTF-8', $japanese, 4, fn($s) => utf8encode_lib($s, 'SJIS'), fn($s) => 3 * strlen($s), [
        'mbstring' => fn($s) => mb_convert_encoding($s, 'UTF-8', 'SJIS'),
        'iconv' => fn($s) => iconv('SHIFT_JIS', 'UTF-8', $s)]],
    ['UTF-8 -> Shift_JIS', $japanese_utf8, 4, fn($s) => utf8decode_lib($s, 'SJIS'), fn($s) => 2 * strlen($s), [
        'mbstring' => fn($s) => mb_convert_encoding($s, 'SJIS', 'UTF-8'),
        'iconv' => fn($s) => iconv('UTF-8', 'SHIFT_JIS', $s)]],
    ['ncrencode_lib (all)', $korean, 5, fn($s) => ncrencode_lib($s), fn($s) => intdiv(strlen($s), 2) * 8 + strlen($s) % 2, [
        'mb_encode_numericentity' => fn($s) => mb_encode_numericentity($s, $entity_map, 'UHC')]],
];

$failed = 0;
printf("%-20s %10s %-26s %8s %7s  %s\n", 'job', 'Velmar', 'fastest other', 'ratio', 'target', 'peak memory of one call');
foreach ($jobs as [$name, $input, $goal, $velmar, $worst, $others]) {
    $results = measure(['Velmar' => $velmar] + $others, $input, $rounds);
    [$v_speed, $v_peak, $v_out] = $results['Velmar'];
    $best_name = '';
    $best_speed = 0;
    $notes = [];
    $peaks = [];
    foreach ($others as $other => $f) {
        [$speed, $peak, $out] = $results[$other];
        $peaks[] = sprintf('%s %s', $other, fmt_mem($peak));
        if ($out !== $v_out) $notes[] = "$other gives other bytes";
        $notes[] = sprintf('%s %.0f MB/s', $other, $speed);
        if ($speed > $best_speed) { $best_speed = $speed; $best_name = $other; }
    }
    $results = null;
    $bound = strlen($input) + $worst($input) + 65536;
    $ratio = $v_speed / $best_speed;
    $fast_enough = !str_contains($name, 'CP949') || $v_speed >= $floor;
    $ok = $ratio >= $goal && $v_peak <= $bound && $fast_enough;
    if (!$ok) $failed++;
    printf("%-20s %5.0f MB/s %-26s %7.1fx %6dx  Velmar %s (bound %s), %s%s\n", $name, $v_speed,
        sprintf('%s %.0f MB/s', $best_name, $best_speed), $ratio, $goal, fmt_mem($v_peak), fmt_mem($bound),
        implode(', ', $peaks), $ok ? '' : ($fast_enough ? '  [MISSED]' : "  [MISSED: below $floor MB/s]"));
    foreach ($notes as $note) if (str_contains($note, 'other bytes')) echo "    note: $note\n";
    $v_out = null;
}
echo $failed ? "\n$failed job(s) missed their target\n" : "\nEvery job met its target\n";
exit($failed ? 1 : 0);
