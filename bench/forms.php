<?php
// The compiled forms of each job that has more than one, raced on this
// processor: every form it runs, forced through VELMAR_FORM_<JOB>, and the
// form the module chooses by itself, each in a PHP process of its own, in
// alternating rounds (each process times its best pass; the best of the
// rounds counts). The chosen one is held to the fastest: its speed over the
// fastest form's is printed as
//   ratio<TAB>forms: JOB<TAB>fastest form (NAME)<TAB>R.RR<TAB>0.95
// A forced name that the module does not take (a form this processor cannot
// run, or one this build does not have) is reported and left out.
//
// The jobs: substr_lib on titles made of real Korean lines (bench/text_real.txt
// joined to 20-200 bytes), cut to 30 bytes from byte 0, 10 and a drawn start,
// in UTF-8 and in EUC-KR mode; the Base64 lines of a message with a 1 MB
// attachment (mailsource_lib); utf8decode_lib and utf8encode_lib on 1 MB of
// the same Korean text.
//   php forms.php ROUNDS          the race
//   php forms.php --child JOB     one process: prints "seconds S" and "form NAME"

// The names of each job's forms, as the module names the one it chose
// (substr_form(), base64_form_name(), conversion_form()); the charset
// names are the conversion engine's.
$jobs = [
    'substr UTF-8' => ['SUBSTR', 'substr form', ['avx2-pdep', 'avx2', 'sse2']],
    'substr CP949' => ['SUBSTR', 'substr form', ['avx2-pdep', 'avx2', 'sse2']],
    'base64' => ['BASE64', 'base64 form', ['avx512_vbmi', 'avx2', 'portable']],
    'charset UTF-8 to CP949' => ['CHARSET', 'charset form', ['avx512', 'avx2', 'sse2', 'portable']],
    'charset CP949 to UTF-8' => ['CHARSET', 'charset form', ['avx512', 'avx2', 'sse2', 'portable']],
];

function module_facts(): array
{
    ob_start();
    phpinfo(INFO_MODULES);
    $info = ob_get_clean();
    $facts = [];
    foreach (['processor', 'substr form', 'base64 form', 'charset form'] as $key) {
        if (preg_match('/^' . preg_quote($key, '/') . ' => (.*)$/m', $info, $m)) $facts[$key] = trim($m[1]);
    }
    return $facts;
}

// Titles of real Korean lines, the same in every process.
function titles(): array
{
    mt_srand(20270102);
    $lines = file(__DIR__ . '/text_real.txt', FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES);
    $utf8 = [];
    $euc = [];
    while (count($utf8) < 50000) {
        $want = mt_rand(20, 200);
        $t = '';
        while (strlen($t) < $want) $t .= ($t === '' ? '' : ' ') . $lines[mt_rand(0, count($lines) - 1)];
        $t = mb_strcut($t, 0, 200, 'UTF-8');
        $raw = mb_convert_encoding($t, 'UHC', 'UTF-8');
        if (mb_convert_encoding($raw, 'UTF-8', 'UHC') !== $t) continue;
        $utf8[] = $t;
        $euc[] = ncrencode_lib($raw, 1);
    }
    return [$utf8, $euc];
}

function best_of(int $passes, callable $pass): float
{
    $best = INF;
    for ($i = 0; $i < $passes; ++$i) {
        $t = hrtime(true);
        $pass();
        $best = min($best, (hrtime(true) - $t) / 1e9);
    }
    return $best;
}

function child(string $job): void
{
    if (str_starts_with($job, 'substr')) {
        [$utf8, $euc] = titles();
        $mode = $job === 'substr UTF-8' ? 1 : 0;
        $texts = $mode ? $utf8 : $euc;
        $starts = array_map(fn($t) => [0, 10, mt_rand(0, strlen($t) - 1)][mt_rand(0, 2)], $texts);
        $seconds = best_of(9, function () use ($texts, $starts, $mode) {
            foreach ($texts as $i => $s) $r = substr_lib($s, $starts[$i], 30, $mode);
        });
    } elseif ($job === 'base64') {
        $path = sys_get_temp_dir() . '/velmar-bench-forms-' . getmypid() . '.bin';
        mt_srand(7);
        $bytes = '';
        for ($i = 0; $i < 1 << 20; $i += 4) $bytes .= pack('N', mt_rand());
        file_put_contents($path, $bytes);
        $seconds = best_of(5, function () use ($path) {
            for ($i = 0; $i < 20; ++$i) $r = mailsource_lib('ko', 'a <a@mail.test>', 'b@mail.test', 'x', '<p>x</p>', 'x', $path);
        });
        unlink($path);
    } else {
        [$utf8] = titles();
        $text = '';
        foreach ($utf8 as $t) {
            if (strlen($text) >= 1 << 20) break;
            $text .= $t . "\n";
        }
        $cp949 = utf8decode_lib($text, 'cp949');
        $seconds = $job === 'charset UTF-8 to CP949'
            ? best_of(5, function () use ($text) { for ($i = 0; $i < 20; ++$i) $r = utf8decode_lib($text, 'cp949'); })
            : best_of(5, function () use ($cp949) { for ($i = 0; $i < 20; ++$i) $r = utf8encode_lib($cp949, 'cp949'); });
    }
    $facts = module_facts();
    printf("seconds %.9f\n", $seconds);
    foreach ($facts as $key => $value) printf("%s: %s\n", $key, $value);
}

if (($argv[1] ?? '') === '--child') {
    child($argv[2]);
    exit(0);
}

$rounds = max(1, (int)($argv[1] ?? 11));
$php = PHP_BINARY;
$so = ini_get('extension_dir');
$args = '-n -d ' . escapeshellarg('extension=' . dirname(__DIR__) . '/modules/velmar.so') . ' -d extension=mbstring -d memory_limit=-1';

// One process of JOB with VELMAR_FORM_<VAR> set to FORM (null: unset); its
// seconds and what the module says of itself.
function run_child(string $args, string $job, string $var, ?string $form): array
{
    $env = getenv();
    foreach (['SUBSTR', 'BASE64', 'CHARSET'] as $v) unset($env["VELMAR_FORM_$v"]);
    if ($form !== null) $env["VELMAR_FORM_$var"] = $form;
    $cmd = PHP_BINARY . " $args " . escapeshellarg(__FILE__) . ' --child ' . escapeshellarg($job);
    $proc = proc_open($cmd, [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes, null, $env);
    $out = stream_get_contents($pipes[1]);
    $err = stream_get_contents($pipes[2]);
    fclose($pipes[1]);
    fclose($pipes[2]);
    $status = proc_close($proc);
    if ($status !== 0 || !preg_match('/^seconds ([\d.]+)$/m', $out, $m)) {
        fwrite(STDERR, "forms: $job, form " . ($form ?? 'chosen') . " failed: $err$out\n");
        return [INF, []];
    }
    $facts = [];
    foreach (explode("\n", $out) as $line) {
        if (preg_match('/^([a-z0-9 ]+): (.*)$/', $line, $f)) $facts[$f[1]] = $f[2];
    }
    return [(float)$m[1], $facts];
}

[, $facts] = run_child($args, 'substr CP949', 'SUBSTR', null);
printf("processor: %s\nPHP %s\n\n", $facts['processor'] ?? '(not in the information block of this build)', PHP_VERSION);

$all_ok = true;
foreach ($jobs as $job => [$var, $fact, $forms]) {
    // The chosen form first, to learn its name.
    [, $chosen_facts] = run_child($args, $job, $var, null);
    $chosen = $chosen_facts[$fact] ?? null;
    $times = ['(chosen)' => INF];
    $runs = [];
    foreach ($forms as $form) {
        [$t, $f] = run_child($args, $job, $var, $form);
        $took = $f[$fact] ?? null;
        if ($took !== null && $took !== $form) {
            printf("%s: form %s does not run here (the module took %s)\n", $job, $form, $took);
            continue;
        }
        $runs[] = $form;
        $times[$form] = $t;
    }
    for ($round = 0; $round < $rounds; ++$round) {
        $times['(chosen)'] = min($times['(chosen)'], run_child($args, $job, $var, null)[0]);
        foreach ($runs as $form) $times[$form] = min($times[$form], run_child($args, $job, $var, $form)[0]);
    }
    $fastest = null;
    foreach ($runs as $form) if ($fastest === null || $times[$form] < $times[$fastest]) $fastest = $form;
    printf("%s%s\n", $job, $chosen === null ? ' (the module does not name its form: unconfirmed)' : '');
    foreach ($times as $form => $t) {
        $name = $form === '(chosen)' ? 'chosen by the module' . ($chosen !== null ? " ($chosen)" : '') : $form;
        $mark = $form === $chosen ? '  <- chosen' : '';
        printf("  %-36s %10.3f ms%s\n", $name, 1000 * $t, $mark);
    }
    if ($fastest === null) {
        echo "  no form ran\n\n";
        $all_ok = false;
        continue;
    }
    $ratio = $times[$fastest] / $times['(chosen)'];
    printf("ratio\tforms: %s\tfastest form (%s)\t%.2f\t0.95\n\n", $job, $fastest, $ratio);
    $all_ok &= $ratio >= 0.95;
}
echo $all_ok ? "every chosen form within 5% of the fastest\n" : "some chosen forms NOT within 5% of the fastest\n";
exit($all_ok ? 0 : 1);
