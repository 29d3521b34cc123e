<?php
// The differential run: every function called with the same arguments in two
// PHP processes, one with the extension (and no polyfill), one with the
// polyfill (and no extension), and what each call did compared: the value it
// returned, what it printed, the warnings it raised (text and order; the
// polyfill's E_USER_WARNING counts as the extension's E_WARNING), the
// exception that left it, whether it ended the script and how, and for the
// functions that write files, the files left behind.
//
//   php tests/polyfill/differential.php --module PATH [--work DIR] [--jobs N]
//       [--only f,g] [--long]
//
// The calls: each function's ordinary arguments (those of the hostile run of
// tests/sanitize/hostile.php) at every argument count from none to one past
// its parameters; each hostile value of that run in each position, the
// others ordinary; each hostile value once under an error handler that
// throws; named arguments that skip optional parameters; texts of every
// charset the functions know (CP949 with its extension, EUC-KR, UTF-8, Big5,
// Shift_JIS, numeric references, \u escapes) in each text position; and each
// group's own cases from tests/polyfill/inputs/<group>.php (shape: see
// tests/polyfill/README.md). The values larger than a few kilobytes go only
// to the first position unless --long is given.
//
// Prints "PASS differential <function> (N calls)" or "FAIL differential
// <function>: ..." per function, "SKIP ..." for a function whose group the
// polyfill does not have yet, and writes every difference to
// WORK/differences.txt. Exits 1 on any failure.
//
// The processes run in a network namespace of their own where unshare can
// make one (only loopback there); the mail relay setting points both at a
// closed port of loopback, so no call reaches a server outside.
declare(strict_types=1);

const RELAY = '127.0.0.1:8099';
const CALL_SECONDS = 30;
// Results and outputs longer than this are compared by their hash, length
// and first bytes: a run holds thousands of megabyte results.
const KEPT = 2048;

$root = dirname(__DIR__, 2);

// ---- the hostile run's own values -------------------------------------------

/**
 * The definitions of hostile.php that make its values and its ordinary
 * arguments, cut out of the file by its tokens (the file itself is a
 * program that runs on inclusion), with the JPEG its image calls read.
 */
function hostile_definitions(string $file): string
{
    $src = file_get_contents($file);
    $tokens = token_get_all($src);
    $wanted = ['Text', 'ThrowingText', 'MB', 'ordinary_sets', 'ordinary_value', 'hostile_values', 'PAIR_LABELS'];
    $out = "<?php\n";
    $depth = 0;
    $n = count($tokens);
    for ($i = 0; $i < $n; $i++) {
        $t = $tokens[$i];
        if ($t === '{') {
            $depth++;
        } elseif ($t === '}') {
            $depth--;
        } elseif (is_array($t) && $t[0] === T_CURLY_OPEN || is_array($t) && $t[0] === T_DOLLAR_OPEN_CURLY_BRACES) {
            $depth++;
        }
        if ($depth !== 0 || !is_array($t) || !in_array($t[0], [T_FUNCTION, T_CLASS, T_CONST], true)) {
            continue;
        }
        // The name: the next string token.
        for ($j = $i + 1; $j < $n && !(is_array($tokens[$j]) && $tokens[$j][0] === T_STRING); $j++);
        if ($j >= $n || !in_array($tokens[$j][1], $wanted, true)) {
            continue;
        }
        // The definition runs to its closing brace (function, class) or
        // its semicolon (const).
        $text = '';
        $level = 0;
        $opened = false;
        for ($k = $i; $k < $n; $k++) {
            $tk = $tokens[$k];
            $text .= is_array($tk) ? $tk[1] : $tk;
            if ($tk === '{' || is_array($tk) && ($tk[0] === T_CURLY_OPEN || $tk[0] === T_DOLLAR_OPEN_CURLY_BRACES)) {
                $level++;
                $opened = true;
            } elseif ($tk === '}') {
                $level--;
                if ($opened && $level === 0) {
                    break;
                }
            } elseif ($tk === ';' && !$opened && $level === 0) {
                break;
            }
        }
        $out .= $text . "\n\n";
        $i = $k;
    }
    foreach (['Text', 'ThrowingText', 'MB', 'ordinary_sets', 'ordinary_value', 'hostile_values'] as $name) {
        if (!preg_match('/\b(class|function|const)\s+' . $name . '\b/', $out)) {
            fwrite(STDERR, "differential: $name is no longer in $file\n");
            exit(2);
        }
    }
    if (!preg_match('/base64_decode\((.*?)\);/s', $src, $m)) {
        fwrite(STDERR, "differential: the image fixture is no longer in $file\n");
        exit(2);
    }
    $out .= 'function image_fixture_bytes(): string { return base64_decode(' . $m[1] . "); }\n";
    return $out;
}

// ---- texts of every charset --------------------------------------------------

/** Label => text, the same on every run. */
function charset_texts(): array
{
    static $texts = null;
    if ($texts !== null) {
        return $texts;
    }
    $texts = [];
    // Every double-byte code of CP949's range, valid or not, between ASCII.
    $cp949 = '';
    for ($lead = 0x81; $lead <= 0xFE; $lead++) {
        for ($trail = 0x41; $trail <= 0xFE; $trail++) {
            $cp949 .= chr($lead) . chr($trail);
        }
        $cp949 .= "\n";
    }
    $texts['cp949-all-pairs'] = $cp949;
    // The EUC-KR square only: hangul, hanja, symbols.
    $euckr = '';
    for ($lead = 0xA1; $lead <= 0xFE; $lead++) {
        for ($trail = 0xA1; $trail <= 0xFE; $trail++) {
            $euckr .= chr($lead) . chr($trail);
        }
    }
    $texts['euckr-square'] = $euckr;
    $texts['euckr-sentence'] = "\xc7\xd1\xb1\xb9\xbe\xee \xc5\xd8\xbd\xba\xc6\xae\xc0\xd4\xb4\xcf\xb4\xd9. abc 123 \xb0\xa1\xb3\xaa\xb4\xd9";
    $texts['cp949-extension'] = "\x81\x41\x8c\x63\xc6\x52\xa0\xfe\xc6\x41 \xb0\xa1";
    // Every code point of the Basic Multilingual Plane outside the
    // surrogates, and some beyond it, in UTF-8.
    $bmp = '';
    for ($cp = 0x20; $cp <= 0xFFFF; $cp++) {
        if ($cp >= 0xD800 && $cp <= 0xDFFF) {
            continue;
        }
        $bmp .= mb_chr($cp, 'UTF-8');
        if ($cp % 64 === 0) {
            $bmp .= "\n";
        }
    }
    $texts['utf8-bmp'] = $bmp;
    $texts['utf8-hangul'] = "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 \xed\x85\x8d\xec\x8a\xa4\xed\x8a\xb8 \xea\xb0\x80\xeb\x82\x98\xeb\x8b\xa4 abc";
    $texts['utf8-astral'] = "\xf0\x9f\x98\x80 \xf0\xa0\x80\x80 \xf4\x8f\xbf\xbf a";
    $texts['utf8-broken'] = "\xed\xa0\x80 \xc0\xaf \xe0\x80\xaf \xf5\x80\x80\x80 \xea\xb0";
    // Every double-byte code of the Big5 and Shift_JIS ranges.
    $big5 = '';
    for ($lead = 0xA1; $lead <= 0xF9; $lead++) {
        for ($trail = 0x40; $trail <= 0xFE; $trail++) {
            if ($trail > 0x7E && $trail < 0xA1) {
                continue;
            }
            $big5 .= chr($lead) . chr($trail);
        }
    }
    $texts['big5-all-pairs'] = $big5;
    $sjis = '';
    foreach ([...range(0x81, 0x9F), ...range(0xE0, 0xFC)] as $lead) {
        for ($trail = 0x40; $trail <= 0xFC; $trail++) {
            if ($trail === 0x7F) {
                continue;
            }
            $sjis .= chr($lead) . chr($trail);
        }
    }
    $texts['sjis-all-pairs'] = $sjis . "\xa1\xb1\xdf ascii";
    $texts['ncr'] = '&#44032;&#xAC00;&#X41;&#0;&#1114111;&#1114112;&#;&#x;&#12a;&amp;&#65533;';
    $texts['escapes'] = '\\uAC00\\uac00\\u00\\uD800\\uDC00\\u0041;\\u\\uFFFF\\u10000';
    $texts['latin1'] = "caf\xe9 na\xefve \xa9";
    return $texts;
}

// ---- the calls -----------------------------------------------------------------

/**
 * Every call of every function: [function, arguments, env, ini, throwing],
 * each argument ['o', set, position] (the ordinary value), ['h', label] (a
 * hostile value), ['t', label] (a charset text) or ['v', value].
 */
function make_calls(string $root, array $functions, bool $long): array
{
    $hostile = hostile_values();
    $big = [];
    foreach ($hostile as $label => $value) {
        $size = is_string($value) ? strlen($value) : (is_object($value) && $value instanceof Text ? strlen((string) $value) : 0);
        if ($size > 4096) {
            $big[$label] = true;
        }
    }
    $texts = charset_texts();
    $inputs = [];
    foreach (glob($root . '/tests/polyfill/inputs/*.php') as $file) {
        $list = (static fn (string $f): mixed => require $f)($file);
        if (!is_array($list)) {
            fwrite(STDERR, "differential: $file does not return an array\n");
            exit(2);
        }
        foreach ($list as $function => $cases) {
            foreach ($cases as $case) {
                $inputs[$function][] = $case;
            }
        }
    }

    $calls = [];
    foreach ($functions as $f => $parameters) {
        $max = count($parameters);
        $required = count(array_filter($parameters, static fn (array $p): bool => $p[1] === 0));
        $sets = array_keys(ordinary_sets($f));
        $add = static function (array $args, bool $throwing = false, array $env = [], array $ini = []) use (&$calls, $f): void {
            $calls[$f][] = [$f, $args, $env, $ini, $throwing];
        };
        $ordinary = static fn (int $set, int $n): array => array_map(static fn (int $i): array => ['o', $set, $i], $n > 0 ? range(0, $n - 1) : []);
        $full = max($max, 1);
        foreach ($sets as $set) {
            for ($n = 0; $n <= $max + 1; $n++) {
                $add($ordinary($set, $n));
            }
            for ($i = 0; $i < $full; $i++) {
                foreach (array_keys($hostile) as $label) {
                    if (isset($big[$label]) && $i > 0 && !$long) {
                        continue;
                    }
                    $args = $ordinary($set, $full);
                    $args[$i] = ['h', $label];
                    $add($args);
                }
            }
            // Each value once under the throwing handler, positions in turn.
            foreach (array_keys($hostile) as $li => $label) {
                if (isset($big[$label]) && !$long) {
                    continue;
                }
                $args = $ordinary($set, $full);
                $args[$li % $full] = ['h', $label];
                $add($args, true);
            }
            // Pairs of small values at the full count.
            if ($long) {
                for ($i = 0; $i < $max; $i++) {
                    for ($j = $i + 1; $j < $max; $j++) {
                        foreach (PAIR_LABELS as $a) {
                            foreach (PAIR_LABELS as $b) {
                                $args = $ordinary($set, $max);
                                $args[$i] = ['h', $a];
                                $args[$j] = ['h', $b];
                                $add($args);
                            }
                        }
                    }
                }
            }
            // Named arguments that leave optional parameters out.
            for ($i = $required + 1; $i < $max; $i++) {
                foreach ([null, 'empty', 'nul', 'zero', 'minus-one', 'null', 'array'] as $label) {
                    $args = $ordinary($set, $required);
                    $args[$parameters[$i][0]] = $label === null ? ['o', $set, $i] : ['h', $label];
                    $add($args);
                }
            }
            // The charset texts in each position.
            for ($i = 0; $i < $max; $i++) {
                foreach (array_keys($texts) as $label) {
                    $args = $ordinary($set, $max);
                    $args[$i] = ['t', $label];
                    $add($args);
                }
            }
        }
        foreach ($inputs[$f] ?? [] as $case) {
            $args = is_array($case) && array_key_exists('args', $case) && !array_is_list($case) ? $case['args'] : $case;
            $env = is_array($case) && isset($case['env']) && !array_is_list($case) ? $case['env'] : [];
            $ini = is_array($case) && isset($case['ini']) && !array_is_list($case) ? $case['ini'] : [];
            $add(array_map(static fn (mixed $v): array => ['v', $v], $args), false, $env, $ini);
        }
        unset($inputs[$f]);
    }
    foreach (array_keys($inputs) as $f) {
        if (isset(Velmar\Polyfill\Signatures::PARAMETERS[$f])) {
            continue;
        }
        fwrite(STDERR, "differential: tests/polyfill/inputs names $f, which is no function\n");
        exit(2);
    }
    return $calls;
}

function argument_value(array $source, string $f): mixed
{
    return match ($source[0]) {
        'o' => ordinary_value($f, $source[1], $source[2]),
        'h' => hostile_values()[$source[1]],
        't' => charset_texts()[$source[1]],
        'v' => $source[1],
    };
}

function describe_call(array $call): string
{
    [$f, $args, $env, $ini, $throwing] = $call;
    $parts = [];
    foreach ($args as $key => $source) {
        $name = is_string($key) ? "$key: " : '';
        $parts[] = $name . match ($source[0]) {
            'o' => short_export(ordinary_value($f, $source[1], $source[2])),
            'h' => 'hostile ' . $source[1],
            't' => 'text ' . $source[1],
            'v' => short_export($source[1]),
        };
    }
    $extra = '';
    if ($env) {
        $extra .= ' with env ' . short_export($env);
    }
    if ($ini) {
        $extra .= ' with ini ' . short_export($ini);
    }
    return "$f(" . implode(', ', $parts) . ')' . $extra . ($throwing ? ' under a throwing error handler' : '');
}

function short_export(mixed $v): string
{
    if (is_string($v)) {
        $shown = strlen($v) > 80 ? substr($v, 0, 80) . '...(' . strlen($v) . ' bytes)' : $v;
        return '"' . addcslashes($shown, "\0..\37\177..\377\"\\") . '"';
    }
    $text = str_replace("\n", ' ', var_export($v, true));
    return strlen($text) > 120 ? substr($text, 0, 120) . '...' : $text;
}

// ---- one side: runs the calls, writes what each did --------------------------

/** Texts made comparable: the work folder named alike, mail's clock and boundaries. */
function normalize(string $s, string $work, string $f): string
{
    if ($work !== '' && str_contains($s, $work)) {
        $s = str_replace($work, '{WORK}', $s);
    }
    // Each side is its own process.
    $s = str_replace('/proc/' . getmypid() . '/', '/proc/{PID}/', $s);
    // A stack PHP shows (an uncaught exception, a fatal error on PHP 8.5)
    // goes on past the call into this harness, whose frames are not the
    // same on both sides: they end at the call.
    if (str_contains($s, 'run_calls(')) {
        $s = preg_replace('/\n#\d+ [^\n]*: run_calls\([^\n]*(?:\n#\d+ [^\n]*)*/', "\n#- {harness}", $s);
    }
    if ($f === 'mailsource_lib' || $f === 'sockmail_lib') {
        $s = preg_replace('/^(Date: ).*$/m', '$1{DATE}', $s);
        $s = preg_replace('/^(Message-ID: <)[^@>]*/m', '$1{ID}', $s);
        $seen = [];
        $s = preg_replace_callback('/=_NextPart_[0-9A-Za-z_.]+/', static function (array $m) use (&$seen): string {
            $seen[$m[0]] ??= '{BOUNDARY' . count($seen) . '}';
            return $seen[$m[0]];
        }, $s);
    }
    return $s;
}

function kept(string $s): string
{
    return strlen($s) <= KEPT ? $s : sprintf('%d bytes, sha1 %s, beginning %s', strlen($s), sha1($s), substr($s, 0, 200));
}

function describe_value(mixed $v, string $work, string $f): string
{
    if (is_string($v)) {
        return 'string ' . kept(normalize($v, $work, $f));
    }
    if (is_array($v)) {
        $parts = [];
        foreach ($v as $k => $item) {
            $parts[] = var_export($k, true) . ' => ' . describe_value($item, $work, $f);
        }
        return 'array [' . implode(', ', $parts) . ']';
    }
    if (is_float($v)) {
        return 'float ' . (is_nan($v) ? 'NAN' : var_export($v, true));
    }
    if (is_object($v)) {
        return 'object ' . get_class($v);
    }
    return get_debug_type($v) . ' ' . var_export($v, true);
}

/** What a call did to the files under the work folder: each name made, changed or removed. */
function files_changed(array $before, array $after): string
{
    $lines = [];
    foreach ($after as $name => $state) {
        if (!isset($before[$name])) {
            $lines[] = "made $name $state";
        } elseif ($before[$name] !== $state) {
            $lines[] = "changed $name $state";
        }
    }
    foreach (array_diff_key($before, $after) as $name => $state) {
        $lines[] = "removed $name";
    }
    return implode("\n", $lines);
}

/** The files under the work folder: name => size and hash. */
function files_left(string $dir): array
{
    $list = [];
    $it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($dir, FilesystemIterator::SKIP_DOTS));
    foreach ($it as $file) {
        $name = substr($file->getPathname(), strlen($dir) + 1);
        if (str_starts_with($name, '.differential')) {
            continue;
        }
        $list[$name] = $file->getSize() . ' ' . sha1_file($file->getPathname());
    }
    ksort($list);
    return $list;
}

function run_side(string $callsFile, string $outFile): void
{
    $calls = unserialize(file_get_contents($callsFile));
    $work = getcwd();
    // The hostile resource is given the same number on both sides: the
    // files each side included before (the polyfill's) took numbers too.
    do {
        $spare = fopen('php://memory', 'r');
        $id = get_resource_id($spare);
        fclose($spare);
    } while ($id < 63);
    hostile_values();
    // The hostile run's image calls read this JPEG from the current folder.
    file_put_contents('hostile-source.jpg', image_fixture_bytes());
    $out = fopen($outFile, 'a');
    $progress = $work . '/.differential-progress';
    $n = count($calls);
    $p = 0;
    for ($children = 0; $p < $n && $children <= $n; $children++) {
        file_put_contents($progress, '');
        $pid = pcntl_fork();
        if ($pid < 0) {
            fwrite(STDERR, "differential: fork failed\n");
            exit(3);
        }
        if ($pid === 0) {
            run_calls($calls, $p, $work, $out, $progress);
            exit(0);
        }
        pcntl_waitpid($pid, $status);
        $lines = file($progress, FILE_IGNORE_NEW_LINES);
        $last = $lines ? end($lines) : 'end';
        if ($last === 'end') {
            break;
        }
        $k = (int) $last;
        $how = pcntl_wifexited($status) ? 'exit ' . pcntl_wexitstatus($status) : 'signal ' . pcntl_wtermsig($status);
        fwrite($out, base64_encode(serialize([$k, 'status', $how])) . "\n");
        $p = $k + 1;
    }
}

function run_calls(array $calls, int $from, string $work, $out, string $progress): void
{
    $record = null;
    $filesBefore = [];
    $writes = static fn (string $f): bool => in_array($f, ['putfile_lib', 'imgresize_lib'], true);
    // A call that ends the script: what it printed and warned before.
    register_shutdown_function(static function () use (&$record, &$filesBefore, $out, $work, $writes): void {
        if ($record === null) {
            return;
        }
        $printed = '';
        while (ob_get_level() > 0) {
            $printed = ob_get_clean() . $printed;
        }
        $f = $record['f'];
        $record['end'] = true;
        $record['output'] = kept(normalize($printed, $work, $f));
        // The exception PHP reported as uncaught when the script ended
        // with one pending.
        $prefix = "\nWarning: Uncaught ";
        $at = strpos($printed, $prefix);
        $trace = $at === false ? false : strpos($printed, "\nStack trace:", $at);
        if ($at !== false && $trace !== false) {
            // "CLASS: MESSAGE in FILE:LINE", the message of any length.
            $head = substr($printed, $at + strlen($prefix), $trace - $at - strlen($prefix));
            $colon = strpos($head, ': ');
            $in = strrpos($head, ' in ');
            if ($colon !== false && $in !== false && $in > $colon) {
                $record['uncaught'] = substr($head, 0, $colon) . ': ' . sha1(normalize(substr($head, $colon + 2, $in - $colon - 2), $work, $f));
            }
        }
        // The output around PHP's reports: what came before them, and the
        // fatal error without the stack PHP may show after it.
        $fatal = strrpos($printed, "\nFatal error: ");
        if ($fatal !== false) {
            $before = substr($printed, 0, $at !== false && $at < $fatal ? $at : $fatal);
            $error = preg_replace('/\nStack trace:\n(?:#[^\n]*\n?)*/', "\n", substr($printed, $fatal));
            $record['reports'] = [kept(normalize($before, $work, $f)), kept(normalize($error, $work, $f))];
        }
        if ($writes($f)) {
            $record['files'] = files_changed($filesBefore, files_left($work));
        }
        unset($record['f']);
        fwrite($out, base64_encode(serialize([$record['k'], 'call', $record])) . "\n");
        fflush($out);
    });
    $progressFile = fopen($progress, 'a');
    $count = count($calls);
    for ($k = $from; $k < $count; $k++) {
        [$f, $sources, $env, $ini] = $calls[$k];
        $throwing = $calls[$k][4];
        $args = [];
        foreach ($sources as $key => $source) {
            $args[$key] = argument_value($source, $f);
        }
        $before = [];
        foreach ($env as $name => $value) {
            $before['env'][$name] = getenv($name);
            putenv($value === null ? $name : "$name=$value");
        }
        foreach ($ini as $name => $value) {
            $before['ini'][$name] = ini_set($name, (string) $value);
        }
        if ($writes($f)) {
            // Each writing call starts from the same folder: a call that
            // differs must not make the ones after it differ too.
            foreach (array_keys(files_left($work)) as $name) {
                if ($name !== 'hostile-source.jpg') {
                    @unlink($work . '/' . $name);
                }
            }
            $filesBefore = files_left($work);
        }
        fwrite($progressFile, "$k\n");
        fflush($progressFile);
        $record = ['k' => $k, 'f' => $f, 'warnings' => [], 'end' => false];
        $warnings = &$record['warnings'];
        set_error_handler(static function (int $no, string $message) use (&$warnings, $throwing, $work, $f): bool {
            $kind = match ($no) {
                E_WARNING, E_USER_WARNING => 'warning',
                E_NOTICE, E_USER_NOTICE => 'notice',
                E_DEPRECATED, E_USER_DEPRECATED => 'deprecated',
                default => "error $no",
            };
            $warnings[] = $kind . ': ' . kept(normalize($message, $work, $f));
            if ($throwing) {
                throw new ErrorException($message, 0, $no);
            }
            return true;
        });
        pcntl_alarm(CALL_SECONDS);
        ob_start();
        try {
            $result = $f(...$args);
            $record['result'] = describe_value($result, $work, $f);
        } catch (Throwable $e) {
            $record['result'] = 'threw ' . get_class($e) . ': ' . kept(normalize($e->getMessage(), $work, $f));
            $record['threw'] = get_class($e) . ': ' . sha1(normalize($e->getMessage(), $work, $f));
        }
        $printed = ob_get_clean();
        pcntl_alarm(0);
        restore_error_handler();
        unset($warnings, $result);
        $record['output'] = kept(normalize((string) $printed, $work, $f));
        if ($writes($f)) {
            $record['files'] = files_changed($filesBefore, files_left($work));
        }
        foreach ($before['env'] ?? [] as $name => $value) {
            putenv($value === false ? $name : "$name=$value");
        }
        foreach ($before['ini'] ?? [] as $name => $value) {
            if ($value !== false) {
                ini_set($name, $value);
            }
        }
        $done = $record;
        $record = null;
        unset($done['f']);
        fwrite($out, base64_encode(serialize([$k, 'call', $done])) . "\n");
    }
    fwrite($progressFile, "end\n");
    fflush($out);
}

// ---- the driver ----------------------------------------------------------------

function options(array $argv): array
{
    $o = ['module' => '', 'work' => '', 'jobs' => 0, 'only' => [], 'long' => false];
    for ($i = 1; $i < count($argv); $i++) {
        switch ($argv[$i]) {
            case '--module': $o['module'] = $argv[++$i] ?? ''; break;
            case '--work': $o['work'] = $argv[++$i] ?? ''; break;
            case '--jobs': $o['jobs'] = (int) ($argv[++$i] ?? 0); break;
            case '--only': $o['only'] = explode(',', $argv[++$i] ?? ''); break;
            case '--long': $o['long'] = true; break;
            default:
                fwrite(STDERR, "differential: unknown option {$argv[$i]}\n");
                exit(2);
        }
    }
    return $o;
}

/** The command prefix that puts a process into a network namespace of its own, or none. */
function namespace_prefix(): array
{
    foreach ([['unshare', '-rn'], ['unshare', '-n']] as $cmd) {
        $probe = implode(' ', array_map('escapeshellarg', [...$cmd, 'true'])) . ' >/dev/null 2>&1';
        exec($probe, $ignored, $status);
        if ($status === 0) {
            return $cmd;
        }
    }
    return [];
}

function drive(string $root, array $argv): int
{
    $o = options($argv);
    if ($o['module'] === '' || !is_file($o['module'])) {
        echo "FAIL differential: no module to compare with (--module PATH)\n";
        return 1;
    }
    $work = $o['work'] !== '' ? $o['work'] : $root . '/out/polyfill-differential';
    exec('rm -rf ' . escapeshellarg($work));
    mkdir($work, 0777, true);
    $work = realpath($work);
    $definitions = $work . '/definitions.php';
    file_put_contents($definitions, hostile_definitions($root . '/tests/sanitize/hostile.php'));
    require $definitions;

    require_once $root . '/polyfill/src/Signatures.php';
    $functions = [];
    foreach (Velmar\Polyfill\Signatures::PARAMETERS as $f => $parameters) {
        if ($o['only'] && !in_array($f, $o['only'], true)) {
            continue;
        }
        $functions[$f] = $parameters;
    }
    preg_match_all('/\\\\Velmar\\\\Polyfill\\\\(\w+)::(\w+)\(/', file_get_contents($root . '/polyfill/bootstrap.php'), $m, PREG_SET_ORDER);
    $skipped = [];
    foreach ($m as [, $class, $f]) {
        if (!isset($functions[$f])) {
            continue;
        }
        $file = "$root/polyfill/src/$class.php";
        if (!is_file($file)) {
            $skipped[$f] = "the polyfill has no $class yet";
        } elseif (!preg_match('/\bfunction\s+' . $f . '\s*\(/', file_get_contents($file))) {
            $skipped[$f] = "the polyfill's $class has no $f yet";
        } else {
            continue;
        }
        unset($functions[$f]);
    }
    $netns = namespace_prefix();
    if (!$netns) {
        // Without a namespace of their own the calls that look names up
        // or connect could leave the machine.
        foreach (['sockmail_lib', 'get_hostname_lib', 'readfile_lib', 'imgresize_lib'] as $f) {
            if (isset($functions[$f])) {
                echo "SKIP differential $f: no network namespace here (unshare), and its calls may reach the network\n";
                unset($functions[$f]);
            }
        }
    }
    foreach ($skipped as $f => $why) {
        echo "SKIP differential $f: $why\n";
    }
    if (!$functions) {
        return 0;
    }
    $calls = make_calls($root, $functions, $o['long']);

    // Shards of about the same size, each run by both sides.
    $jobs = $o['jobs'] > 0 ? $o['jobs'] : max(1, (int) trim((string) shell_exec('nproc')));
    $shardCount = max(1, min(count($calls), intdiv($jobs + 1, 2) * 2));
    $shards = array_fill(0, $shardCount, []);
    $load = array_fill(0, $shardCount, 0);
    $sizes = array_map('count', $calls);
    arsort($sizes);
    foreach (array_keys($sizes) as $f) {
        $i = array_keys($load, min($load))[0];
        $shards[$i] = array_merge($shards[$i], $calls[$f]);
        $load[$i] += count($calls[$f]);
    }
    $shards = array_values(array_filter($shards));

    $sides = [
        'extension' => ['-d', 'extension=' . realpath($o['module'])],
        'polyfill' => ['-d', 'auto_prepend_file=' . $root . '/tests/polyfill/prepend.php'],
    ];
    $common = ['-n', '-d', 'extension=mbstring', '-d', 'extension=iconv', '-d', 'extension=gd',
        '-d', 'velmar.smtp_relay=' . RELAY, '-d', 'display_errors=1', '-d', 'log_errors=0',
        '-d', 'html_errors=0', '-d', 'error_reporting=-1', '-d', 'memory_limit=256M'];
    $queue = [];
    foreach ($shards as $i => $shard) {
        file_put_contents("$work/calls-$i", serialize($shard));
        foreach ($sides as $side => $flags) {
            $dir = "$work/$side-$i";
            mkdir($dir);
            $queue[] = [$side, $i, $dir, [...$netns, PHP_BINARY, ...$common, ...$flags, __FILE__, 'side', $definitions,
                "$work/calls-$i", "$work/$side-$i.out"]];
        }
    }
    $env = ['PATH' => getenv('PATH') ?: '/usr/bin:/bin', 'TZ' => 'UTC', 'LANG' => 'C'];
    $running = [];
    $started = microtime(true);
    while ($queue || $running) {
        while ($queue && count($running) < $jobs) {
            [$side, $i, $dir, $cmd] = array_shift($queue);
            $proc = proc_open($cmd, [0 => ['file', '/dev/null', 'r'], 1 => ['file', "$dir.log", 'w'], 2 => ['file', "$dir.log", 'a']], $pipes, $dir, $env);
            $running[] = [$proc, $side, $i];
        }
        foreach ($running as $r => [$proc]) {
            if (!proc_get_status($proc)['running']) {
                proc_close($proc);
                unset($running[$r]);
            }
        }
        usleep(20000);
        if (microtime(true) - $started > 900) {
            echo "FAIL differential: the run took more than 15 minutes\n";
            foreach ($running as [$proc]) {
                proc_terminate($proc, 9);
            }
            return 1;
        }
    }

    // Compare, function by function.
    $report = fopen("$work/differences.txt", 'w');
    $failed = false;
    $byFunction = [];
    foreach ($shards as $i => $shard) {
        $seen = [];
        foreach (['extension', 'polyfill'] as $side) {
            $seen[$side] = read_side("$work/$side-$i.out");
        }
        foreach ($shard as $k => $call) {
            $a = $seen['extension'][$k] ?? null;
            $b = $seen['polyfill'][$k] ?? null;
            $byFunction[$call[0]][] = [$call, $a, $b];
        }
    }
    foreach ($byFunction as $f => $rows) {
        $bad = [];
        $documented = [];
        foreach ($rows as [$call, $a, $b]) {
            $known = $a !== null && $b !== null && $a !== $b ? documented_difference($a, $b) : null;
            if ($known !== null) {
                $documented[$known] = ($documented[$known] ?? 0) + 1;
                continue;
            }
            if ($a === null) {
                $bad[] = [$call, 'the extension\'s side left no record of the call (see the logs in ' . $work . ')'];
            } elseif ($b === null) {
                $bad[] = [$call, 'the polyfill\'s side left no record of the call (see the logs in ' . $work . ')'];
            } elseif ($a !== $b) {
                $bad[] = [$call, explain($a, $b)];
            }
        }
        $notes = '';
        foreach ($documented as $why => $n) {
            $notes .= "; $n differ only as documented: $why";
        }
        if (!$bad) {
            echo "PASS differential $f (", count($rows), " calls$notes)\n";
            continue;
        }
        $failed = true;
        [$call, $why] = $bad[0];
        echo "FAIL differential $f: ", count($bad), ' of ', count($rows), ' calls differ; first ', describe_call($call),
            ': ', str_replace("\n", ' | ', strlen($why) > 300 ? substr($why, 0, 300) . '...' : $why), "\n";
        foreach ($bad as [$call, $why]) {
            fwrite($report, describe_call($call) . "\n  " . str_replace("\n", "\n  ", $why) . "\n\n");
        }
    }
    fclose($report);
    if ($failed) {
        echo "(every difference: $work/differences.txt)\n";
    }
    return $failed ? 1 : 0;
}

/**
 * The differences polyfill/README.md documents, told by what each side did;
 * null for any other.
 */
function documented_difference(array $a, array $b): ?string
{
    // An error handler that throws on one of the call's own warnings: the
    // polyfill raises a warning where its work meets the fault, so the
    // exception ends its call there; the extension raises its warnings once
    // its work is done and goes on to its fatal error, PHP reporting the
    // exception as uncaught before it. (A conversion that throws stops
    // both at once, and differs in nothing.)
    $threw = $b['threw'] ?? null;
    if ($threw !== null && !empty($a['end']) && ($a['uncaught'] ?? null) === $threw) {
        return 'an error handler that throws on a warning raised during the work stops the polyfill there';
    }
    return null;
}

/** @return array<int, array> call number => what the call did */
function read_side(string $file): array
{
    $seen = [];
    foreach (is_file($file) ? file($file, FILE_IGNORE_NEW_LINES) : [] as $line) {
        [$k, $kind, $what] = unserialize(base64_decode($line));
        if ($kind === 'call') {
            $seen[$k] = $what + ($seen[$k] ?? []);
        } else {
            $seen[$k]['status'] = $what;
        }
    }
    foreach ($seen as $k => $what) {
        if (!empty($what['end']) && !isset($what['status'])) {
            $seen[$k]['status'] = 'ended, status unknown';
        }
        ksort($seen[$k]);
    }
    return $seen;
}

function explain(array $a, array $b): string
{
    $lines = [];
    foreach (array_unique([...array_keys($a), ...array_keys($b)]) as $key) {
        $x = $a[$key] ?? null;
        $y = $b[$key] ?? null;
        if ($x === $y) {
            continue;
        }
        if (is_string($x) && is_string($y)) {
            // Long texts: where they part.
            $at = strspn($x ^ $y, "\0");
            $from = max(0, $at - 40);
            $x = ($from > 0 ? '...' : '') . substr($x, $from);
            $y = ($from > 0 ? '...' : '') . substr($y, $from);
        }
        $lines[] = "$key: extension " . short_export($x) . "\n     polyfill  " . short_export($y);
    }
    return implode("\n", $lines);
}

if (($argv[1] ?? '') === 'side') {
    require $argv[2];
    run_side($argv[3], $argv[4]);
    exit(0);
}
exit(drive($root, $argv));
