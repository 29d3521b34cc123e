<?php
// Every code of every charset through both: the charset functions (and the
// ending test of postposition_lib, which reads the same cells) called with
// each one- and two-byte text, each Unicode value of the Basic Multilingual
// Plane and a spread of the planes beyond, each five-character reference and
// each four-digit escape, once in a process with the extension and once in a
// process with the polyfill; the answers are compared call by call.
//
//   php tests/polyfill/charset_cells.php --module PATH [--work DIR]
//
// PATH is the built extension (modules/velmar.so). Prints one line per
// check, "PASS cells <check> (N calls)" or "FAIL cells <check>: ..." with
// the first calls that differ, and exits 1 on any failure.
declare(strict_types=1);

$root = dirname(__DIR__, 2);

/** @return array<string, array<int, array{string, list<mixed>}>> check => list of [function, arguments] */
function checks(): array
{
    $bytes = [];
    for ($c = 1; $c <= 0xFF; ++$c) {
        $bytes[] = chr($c);
        for ($t = 1; $t <= 0xFF; ++$t) {
            $bytes[] = chr($c) . chr($t);
        }
    }
    // The same codes where a character stands before and after them: a
    // lead that does not take its next byte leaves it to the next reading.
    $inContext = [];
    for ($c = 0x80; $c <= 0xFF; ++$c) {
        for ($t = 0; $t <= 0xFF; $t += ($t < 0x40 ? 0x10 : 1)) {
            $inContext[] = "a" . chr($c) . chr($t) . "\xB0\xA1" . chr($c);
        }
    }
    $bmp = [];
    for ($u = 1; $u <= 0xFFFF; ++$u) {
        if ($u < 0xD800 || $u > 0xDFFF) {
            $bmp[] = mb_chr($u, 'UTF-8');
        }
    }
    for ($u = 0x10000; $u <= 0x10FFFF; $u += 0x1001) {
        $bmp[] = mb_chr($u, 'UTF-8');
    }
    // Malformed UTF-8: every lead of a longer form with each byte after it
    // and cut short, surrogates, and forms of five and six bytes.
    $broken = [];
    for ($c = 0xC0; $c <= 0xFF; ++$c) {
        for ($t = 0x00; $t <= 0xFF; $t += 3) {
            $broken[] = chr($c) . chr($t) . "\x80\x80\x80\x80x";
            $broken[] = chr($c) . chr($t) . "\xA0";
        }
    }
    foreach (["\xED\xA0\x80", "\xED\xBF\xBF", "\xF8\x88\x80\x80\x80", "\xF8\x87\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80",
              "\xFC\x83\x80\x80\x80\x80", "\xFD\xBF\xBF\xBF\xBF\xBF", "\xF4\x90\x80\x80", "\xF7\xBF\xBF\xBF", "\xE0\x9F\xBF"] as $s) {
        $broken[] = $s;
        $broken[] = "\xEA\xB0\x80" . $s . "\xEA\xB0";
    }

    $calls = [];
    foreach (['CP949', 'BIG5', 'SJIS'] as $charset) {
        $calls["utf8encode_lib $charset, every one- and two-byte text"] =
            array_map(fn ($s) => ['utf8encode_lib', [$s, $charset]], $bytes);
        $calls["utf8encode_lib $charset, codes between other characters"] =
            array_map(fn ($s) => ['utf8encode_lib', [$s, $charset]], $inContext);
    }
    foreach (['cp949', 'EUC-KR', 'BIG5', 'SJIS'] as $charset) {
        $calls["utf8decode_lib $charset, every Unicode value"] =
            array_map(fn ($s) => ['utf8decode_lib', [$s, $charset]], $bmp);
        $calls["utf8decode_lib $charset, every one- and two-byte text"] =
            array_map(fn ($s) => ['utf8decode_lib', [$s, $charset]], $bytes);
        $calls["utf8decode_lib $charset, malformed UTF-8"] =
            array_map(fn ($s) => ['utf8decode_lib', [$s, $charset]], $broken);
    }
    foreach ([0, 1] as $mode) {
        $calls["ncrencode_lib mode $mode, every one- and two-byte text"] =
            array_map(fn ($s) => ['ncrencode_lib', [$s, $mode]], $bytes);
        $calls["ncrencode_lib mode $mode, codes between other characters"] =
            array_map(fn ($s) => ['ncrencode_lib', [$s, $mode]], $inContext);
    }
    $calls['uniencode_lib, every one- and two-byte text'] =
        array_map(fn ($s) => ['uniencode_lib', [$s]], $bytes);
    $calls['uniencode_lib, codes between other characters, other affixes'] =
        array_map(fn ($s) => ['uniencode_lib', [$s, '&#x', ';']], $inContext);

    $references = [];
    $escapes = [];
    for ($u = 0; $u <= 0xFFFF; ++$u) {
        $references[] = ['ncrdecode_lib', [sprintf('x&#%05d;', $u)]];
        $escapes[] = ['unidecode_lib', [sprintf('\\u%04X.\\u%04x', $u, $u), 'cp949']];
        $escapes[] = ['unidecode_lib', [sprintf('<%04X>', $u), 'euc-kr', '<', '>']];
    }
    foreach ([' 4403', "\t4403", '+4403', '-4403', '00183', ' +183', '183;x', '1 83;', '99999', '65535', '+0183', '-0000'] as $five) {
        $references[] = ['ncrdecode_lib', ['&#' . $five . ';']];
        $references[] = ['ncrdecode_lib', ['&#&#' . $five . ';;']];
    }
    $calls['ncrdecode_lib, every five-digit reference'] = $references;
    $calls['unidecode_lib, every four-digit escape'] = $escapes;

    // The ending of a word by its last cell, in CP949 and in UTF-8.
    $endings = [];
    for ($c = 0x80; $c <= 0xFF; ++$c) {
        for ($t = 0x20; $t <= 0xFF; ++$t) {
            $endings[] = ['postposition_lib', ['x' . chr($c) . chr($t), "\xC0\xBB"]];
        }
    }
    foreach ($bmp as $i => $ch) {
        if ($i % 3 === 0 || ($ch >= "\xEA\xB0\x80" && $ch <= "\xED\x9E\xA3")) {
            $endings[] = ['postposition_lib', ['x' . $ch, '으로', 1]];
        }
    }
    $calls['postposition_lib, every last character'] = $endings;
    return $calls;
}

/** Runs every call of every check and writes the answers to $file. */
function worker(string $file): void
{
    $answers = [];
    foreach (checks() as $name => $calls) {
        $out = [];
        foreach ($calls as [$function, $args]) {
            $out[] = $function(...$args);
        }
        $answers[$name] = $out;
    }
    file_put_contents($file, serialize($answers));
}

if (($argv[1] ?? '') === '--worker') {
    worker($argv[2]);
    exit(0);
}

$module = null;
$work = null;
for ($i = 1; $i < $argc; ++$i) {
    if ($argv[$i] === '--module') {
        $module = $argv[++$i] ?? null;
    } elseif ($argv[$i] === '--work') {
        $work = $argv[++$i] ?? null;
    }
}
if ($module === null || !is_file($module)) {
    fwrite(STDERR, "usage: php tests/polyfill/charset_cells.php --module PATH/velmar.so [--work DIR]\n");
    exit(2);
}
$work ??= sys_get_temp_dir() . '/velmar-cells-' . getmypid();
@mkdir($work, 0777, true);

$php = PHP_BINARY;
$common = [$php, '-n', '-d', 'extension=mbstring', '-d', 'memory_limit=1G'];
$runs = [
    'extension' => array_merge($common, ['-d', 'extension=' . realpath($module)]),
    'polyfill' => array_merge($common, ['-d', 'auto_prepend_file=' . $root . '/tests/polyfill/prepend.php']),
];
// Both at once, each bounded in time.
$procs = [];
foreach ($runs as $side => $command) {
    $command = array_merge(['timeout', '600'], $command, [__FILE__, '--worker', "$work/$side.ser"]);
    $procs[$side] = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['file', "$work/$side.log", 'w'],
        2 => ['file', "$work/$side.log", 'a']], $pipes);
}
$failed = 0;
$answers = [];
foreach ($procs as $side => $proc) {
    $status = proc_close($proc);
    $data = is_file("$work/$side.ser") ? unserialize(file_get_contents("$work/$side.ser")) : false;
    if ($status !== 0 || !is_array($data)) {
        echo "FAIL cells $side run: exit status $status, see $work/$side.log\n";
        $failed++;
        continue;
    }
    $answers[$side] = $data;
}
if (count($answers) === 2) {
    $shown = static fn ($v) => is_string($v) ? bin2hex($v) : var_export($v, true);
    foreach (checks() as $name => $calls) {
        $ours = $answers['polyfill'][$name] ?? [];
        $theirs = $answers['extension'][$name] ?? [];
        $differ = [];
        foreach ($calls as $i => [$function, $args]) {
            if (!array_key_exists($i, $ours) || !array_key_exists($i, $theirs) || $ours[$i] !== $theirs[$i]) {
                $differ[] = sprintf('%s(%s) gives %s, the extension %s', $function,
                    implode(', ', array_map($shown, $args)), $shown($ours[$i] ?? null), $shown($theirs[$i] ?? null));
            }
        }
        if ($differ) {
            $failed++;
            printf("FAIL cells %s: %d of %d calls differ, first %s\n", $name, count($differ), count($calls),
                implode('; ', array_slice($differ, 0, 3)));
        } else {
            printf("PASS cells %s (%d calls)\n", $name, count($calls));
        }
    }
}
exit($failed ? 1 : 0);
