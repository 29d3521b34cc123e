<?php
// Every code of every charset through both: the charset functions (and the
// ending test of postposition_lib, which reads the same cells) called with
// each one- and two-byte text, each Unicode value of the Basic Multilingual
// Plane and a spread of the planes beyond, each five-character reference and
// each four-digit escape, once in a process with the extension and once in a
// process with the polyfill (with iconv and without); the answers are
// compared call by call.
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

    // Long texts, where the conversions take other roads than for one
    // character: every code of a charset in runs of eight leads, the same
    // with only the codes mbstring reads without complaint, and the whole
    // Basic Multilingual Plane in runs of 2,000 characters, as it is and
    // with only the characters a charset has.
    $runs = [];
    $cleanRuns = [];
    $mbNames = ['CP949' => 'UHC', 'BIG5' => 'BIG-5', 'SJIS' => 'SJIS'];
    foreach ($mbNames as $charset => $mb) {
        for ($c = 0x80; $c <= 0xFF; $c += 8) {
            $all = '';
            $clean = '';
            for ($lead = $c; $lead < $c + 8; ++$lead) {
                for ($t = 1; $t <= 0xFF; ++$t) {
                    $pair = chr($lead) . chr($t);
                    $all .= $pair . ($t % 16 === 0 ? ' ' : '');
                    if (mb_check_encoding($pair, $mb) && mb_strlen($pair, $mb) === 1) {
                        $clean .= $pair;
                    }
                }
            }
            $runs[$charset][] = $all;
            $cleanRuns[$charset][] = $clean;
        }
    }
    $planeRuns = array_map(fn ($run) => implode('', $run), array_chunk($bmp, 2000));
    $mappableRuns = [];
    foreach ($mbNames as $charset => $mb) {
        foreach ($cleanRuns[$charset] as $clean) {
            $mappableRuns[$charset][] = mb_convert_encoding($clean, 'UTF-8', $mb);
        }
    }

    $calls = [];
    foreach (['CP949', 'BIG5', 'SJIS'] as $charset) {
        $calls["utf8encode_lib $charset, every code in long texts"] =
            array_map(fn ($s) => ['utf8encode_lib', [$s, $charset]], array_merge($runs[$charset], $cleanRuns[$charset]));
        $calls["utf8decode_lib $charset, long texts of every character and of its characters"] =
            array_map(fn ($s) => ['utf8decode_lib', [$s, $charset]], array_merge($planeRuns, $mappableRuns[$charset]));
    }
    $calls['utf8decode_lib EUC-KR, long texts of every character and of its characters'] =
        array_map(fn ($s) => ['utf8decode_lib', [$s, 'EUC-KR']], array_merge($planeRuns, $mappableRuns['CP949']));
    foreach ([0, 1] as $mode) {
        $calls["ncrencode_lib mode $mode, every code in long texts"] =
            array_map(fn ($s) => ['ncrencode_lib', [$s, $mode]], array_merge($runs['CP949'], $cleanRuns['CP949']));
    }
    $calls['uniencode_lib, every code in long texts'] =
        array_map(fn ($s) => ['uniencode_lib', [$s, '<', '>']], array_merge($runs['CP949'], $cleanRuns['CP949']));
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
$prepend = ['-d', 'auto_prepend_file=' . $root . '/tests/polyfill/prepend.php'];
// The polyfill takes iconv's help where it is loaded: once with it, once without.
$runs = [
    'extension' => array_merge($common, ['-d', 'extension=' . realpath($module)]),
    'polyfill' => array_merge($common, ['-d', 'extension=iconv'], $prepend),
    'polyfill without iconv' => array_merge($common, $prepend),
];
// All at once, each bounded in time.
$procs = [];
foreach ($runs as $side => $command) {
    $file = "$work/" . str_replace(' ', '-', $side);
    $command = array_merge(['timeout', '600'], $command, [__FILE__, '--worker', "$file.ser"]);
    $procs[$side] = proc_open($command, [0 => ['file', '/dev/null', 'r'], 1 => ['file', "$file.log", 'w'],
        2 => ['file', "$file.log", 'a']], $pipes);
}
$failed = 0;
$answers = [];
foreach ($procs as $side => $proc) {
    $status = proc_close($proc);
    $file = "$work/" . str_replace(' ', '-', $side);
    $data = is_file("$file.ser") ? unserialize(file_get_contents("$file.ser")) : false;
    if ($status !== 0 || !is_array($data)) {
        echo "FAIL cells $side run: exit status $status, see $file.log\n";
        $failed++;
        continue;
    }
    $answers[$side] = $data;
}
$shown = static fn ($v) => is_string($v) ? bin2hex($v) : var_export($v, true);
foreach (['polyfill', 'polyfill without iconv'] as $side) {
    if (!isset($answers['extension'], $answers[$side])) {
        continue;
    }
    $label = $side === 'polyfill' ? '' : ' (without iconv)';
    foreach (checks() as $name => $calls) {
        $ours = $answers[$side][$name] ?? [];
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
            printf("FAIL cells %s%s: %d of %d calls differ, first %s\n", $name, $label, count($differ), count($calls),
                implode('; ', array_slice($differ, 0, 3)));
        } else {
            printf("PASS cells %s%s (%d calls)\n", $name, $label, count($calls));
        }
    }
}
exit($failed ? 1 : 0);
