<?php
// Calls every function of the module with hostile arguments: each hostile
// value in each position of every argument count from 0 to the function's
// parameter count + 1 (the other positions hold an ordinary value), every
// argument the same hostile value, pairs of small hostile values at the full
// count, and the hostile values again under an error handler that throws.
//
// The list of calls is the same in every process, so a batch names its calls
// by their numbers in it:
//   php hostile.php index               each function, its first call and count
//   php hostile.php pick SHARE SEED     the calls of a run that takes SHARE (0..1)
//                                       of the list: "F K K ..." per function
//   php hostile.php describe K          what call K is
//   php hostile.php run F FIRST LIST FILE
//                                       runs the calls of function F (its first
//                                       call: FIRST) numbered in file LIST, one
//                                       number a line (FILE: scratch)
//
// A short run takes every function's core calls (each hostile value in each
// position at the full argument count, each argument count with ordinary
// values, each hostile value once under the throwing handler) and a seeded
// share of the rest (other counts, pairs, triples, the same value
// everywhere, named arguments); SHARE 1 takes the whole list.

const MB = 1 << 20;

class Text
{
    public function __construct(private string $s) {}
    public function __toString(): string { return $this->s; }
}

class ThrowingText
{
    public function __toString(): string { throw new RuntimeException('no text'); }
}

// Ordinary arguments per function, so that the hostile value in one position
// reaches the work behind the other arguments' checks; a function with a
// UTF-8 flag has a second set with the flag on. A function missing here (a
// new one) gets Korean text in every position.
function ordinary_sets(string $f): array
{
    $ko = "\xb0\xa1\xb3\xaa\xb4\xd9 abc \x8c\x63"; // 가나다 abc and an extension character
    $utf8 = "\xea\xb0\x80\xeb\x82\x98 abc";         // 가나 abc
    static $table = null;
    $table ??= [
        'ncrencode_lib' => [[$ko, 0], [$ko, 1]],
        'ncrdecode_lib' => [["&#44032;&#45208;x&#183;"]],
        'uniencode_lib' => [[$ko, "\\u", ";"]],
        'unidecode_lib' => [["\\uAC00;\\uB098;x", "euc-kr", "\\u", ";"]],
        'utf8encode_lib' => [[$ko, "CP949"]],
        'utf8decode_lib' => [[$utf8, "EUC-KR"]],
        'postposition_lib' => [["\xc3\xa5", "\xb8\xa6", 0], ["\xec\xb1\x85", "\xeb\xa5\xbc", 1]],
        'check_htmltable_lib' => [["<table><tr><td>a</td></tr></table>"]],
        'is_email_lib' => [["user@example.com"]],
        'is_url_lib' => [["http://example.com/a?b=c"]],
        'autolink_lib' => [["see http://example.com/ and user@example.com"]],
        'substr_lib' => [[$ko, 1, 4, 0], [$utf8, 1, 4, 1]],
        'perror_lib' => [["message", 0, "1", 5]],
        'pnotice_lib' => [["message", 0]],
        'movepage_lib' => [["http://127.0.0.1/", 0]],
        'human_fsize_lib' => [[1536, 1]],
        'get_microtime_lib' => [["0.25 1000", "0.75 1001"]],
        'getfiletype_lib' => [["photo.jpeg"]],
        'get_hostname_lib' => [[0, "127.0.0.1"]],
        'getfile_lib' => [["out.txt", 10]],
        'putfile_lib' => [["out.txt", $ko, 1], ["out.txt", "a\0b", 0]],
        'readfile_lib' => [["out.txt", 0], ["http://127.0.0.1/", 0]],
        'filelist_lib' => [[".", "f", "txt$"]],
        'mailsource_lib' => [["ko", "Shop <shop@mail.test>", "a@b.test, Desk <c@d.test>", "subject", "<p>body</p>", "", ""]],
        // A small JPEG in the work folder (image_fixture), resized to a file
        // there and to the page.
        'imgresize_lib' => [['hostile-source.jpg', 'png', 40, 0, 'hostile-out.png'],
                            ['hostile-source.jpg', 'jpeg', 0, 30, '']],
    ];
    return $table[$f] ?? [[]];
}

// The source of imgresize_lib's ordinary calls: a 24 x 16 JPEG, written into
// the current folder (the work folder of a run).
function image_fixture(): void
{
    $jpeg = base64_decode('/9j/4AAQSkZJRgABAQEAYABgAAD//gA7Q1JFQVRPUjogZ2QtanBlZyB2MS4wICh1c2luZyBJSkcgSlBFRyB2NjIpLCBxdWFsaXR5'
        . 'ID0gNTAK/9sAQwAQCwwODAoQDg0OEhEQExgoGhgWFhgxIyUdKDozPTw5Mzg3QEhcTkBEV0U3OFBtUVdfYmdoZz5NcXlwZHhcZWdj'
        . '/9sAQwEREhIYFRgvGhovY0I4QmNjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2Nj/8AAEQgA'
        . 'EAAYAwEiAAIRAQMRAf/EAB8AAAEFAQEBAQEBAAAAAAAAAAABAgMEBQYHCAkKC//EALUQAAIBAwMCBAMFBQQEAAABfQECAwAEEQUS'
        . 'ITFBBhNRYQcicRQygZGhCCNCscEVUtHwJDNicoIJChYXGBkaJSYnKCkqNDU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVmZ2hpanN0'
        . 'dXZ3eHl6g4SFhoeIiYqSk5SVlpeYmZqio6Slpqeoqaqys7S1tre4ubrCw8TFxsfIycrS09TV1tfY2drh4uPk5ebn6Onq8fLz9PX2'
        . '9/j5+v/EAB8BAAMBAQEBAQEBAQEAAAAAAAABAgMEBQYHCAkKC//EALURAAIBAgQEAwQHBQQEAAECdwABAgMRBAUhMQYSQVEHYXET'
        . 'IjKBCBRCkaGxwQkjM1LwFWJy0QoWJDThJfEXGBkaJicoKSo1Njc4OTpDREVGR0hJSlNUVVZXWFlaY2RlZmdoaWpzdHV2d3h5eoKD'
        . 'hIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uLj5OXm5+jp6vLz9PX29/j5+v/aAAwD'
        . 'AQACEQMRAD8A5uKy9quRWXtWvFZe1XIrL2reeKObC43zMiKy9qK6OKy9qK5JYrU+gpY33dz/2Q==');
    // Batches run side by side in the same folder: the file is whole as soon
    // as it has its name.
    $part = 'hostile-source.jpg.' . getmypid();
    file_put_contents($part, $jpeg);
    rename($part, 'hostile-source.jpg');
    // One resize before the children are forked: the JPEG library's
    // thread-local state is then made in this process, not first in a forked
    // child, where LeakSanitizer's tracer died at exit reading it.
    imgresize_lib('hostile-source.jpg', 'jpeg', 8, 0, 'hostile-warm.jpg');
}

// The module's own thread-local state (the pattern match state) lives in
// the dynamic TLS of a library PHP opened, made on a thread's first use. Made first in a forked child, it tripped
// LeakSanitizer's tracer at the child's exit; ordinary calls here make it in
// the parent.
function warm_thread_state(): void
{
    mailsource_lib('ko', 'Shop <shop@mail.test>', 'a@b.test', 'subject', '<p>body</p>');
    autolink_lib('http://example.test/ a@b.test');
}

function ordinary_value(string $f, int $set, int $i): mixed
{
    return ordinary_sets($f)[$set][$i] ?? "\xb0\xa1\xb3\xaa";
}

// Label => value. Big texts are made once per process.
function hostile_values(): array
{
    static $values = null;
    if ($values !== null) return $values;
    $values = [
        'empty' => '',
        'nul' => "\0",
        'nul-inside' => "a\0b\xb0\xa1",
        'lone-lead' => "\xb0",
        'lead-ascii' => "\xb0A",
        'high-bytes' => "\xff\xfe\x80\x81",
        'utf8' => "\xea\xb0\x80",
        'utf8-cut' => "\xea\xb0",
        'utf8-long' => "\xf0\x9f\x98\x80\xf8\x88\x80\x80\x80",
        'format' => '%s%n%x%d%%',
        'ncr' => '&#44032;&#',
        'ncr-huge' => '&#99999999999999999999;&#-1;&#x41;',
        'escapes' => "\\u\\uZZZZ\\uFFFFFFFF\\",
        'markup' => '<table><tr><td><table></td></tr>',
        'dots' => '../..',
        'long-11' => str_repeat('x', 11),
        'space' => ' ',
        'numeric-big' => '9223372036854775808',
        'numeric-neg' => '-1',
        'numeric-exp' => '1e400',
        'big-ascii' => str_repeat('a', MB),
        'big-euckr' => str_repeat("\xb0\xa1", MB / 2),
        'big-ext' => str_repeat("\x8c\x63", MB / 2),
        'big-utf8' => str_repeat("\xea\xb0\x80", intdiv(MB, 3)),
        'big-high' => str_repeat("\xff", MB),
        'big-lead-ascii' => str_repeat("\xb0A", MB / 2),
        'big-nul' => str_repeat("\0", MB),
        'big-ncr' => str_repeat('&#44032;', MB / 8),
        'big-escapes' => str_repeat("\\uAC00", intdiv(MB, 6)),
        'big-markup' => str_repeat('<table><tr><td>', intdiv(MB, 15)),
        'big-links' => str_repeat('http://a.example/x user@b.example ', intdiv(MB, 34)),
        'big-dots' => str_repeat('.', MB),
        'null' => null,
        'true' => true,
        'false' => false,
        'zero' => 0,
        'one' => 1,
        'minus-one' => -1,
        'two' => 2,
        'minus-six' => -6,
        'int-max' => PHP_INT_MAX,
        'int-min' => PHP_INT_MIN,
        'int32-max' => 2147483647,
        'int32-over' => 2147483648,
        'int32-min-under' => -2147483649,
        'uint32-over' => 4294967296,
        'nan' => NAN,
        'inf' => INF,
        'minus-inf' => -INF,
        'huge-float' => 1e300,
        'minus-huge-float' => -1e300,
        'beyond-int' => 1.5e19,
        'half' => 0.5,
        'minus-zero' => -0.0,
        'empty-array' => [],
        'array' => ['a', "\xb0\xa1"],
        'nested-array' => [[[]], 'k' => ['v']],
        'object' => new stdClass(),
        'text-object' => new Text("\xb0\xa1"),
        'big-text-object' => new Text(str_repeat("\xb0\xa1", MB / 2)),
        'throwing-object' => new ThrowingText(),
        'closure' => function () { return 1; },
        'resource' => fopen('php://memory', 'r'),
    ];
    return $values;
}

// Small values for pairs and triples of positions at the full count.
const PAIR_LABELS = ['empty', 'nul', 'lone-lead', 'zero', 'minus-one', 'int-max', 'int-min',
                     'nan', 'inf', 'null', 'empty-array'];
const TRIPLE_LABELS = ['empty', 'lone-lead', 'zero', 'one', 'minus-one', 'minus-six', 'int-min', 'int-max'];

// Every way to put one value of $labels at each of the positions $at.
function placements(int $n, array $at, array $labels): Generator
{
    if (!$at) {
        yield array_fill(0, $n, null);
        return;
    }
    $i = array_shift($at);
    foreach (placements($n, $at, $labels) as $a) {
        foreach ($labels as $l) {
            $a[$i] = $l;
            yield $a;
        }
    }
}

function functions(): array
{
    $names = get_extension_funcs('velmar');
    if (!$names) {
        fwrite(STDERR, "velmar is not loaded\n");
        exit(2);
    }
    return $names;
}

// The calls of one function: [argument count, labels, throwing handler,
// ordinary set, core], a label of null standing for the ordinary value; core
// calls are in every run (see pick).
function calls_of(string $f): Generator
{
    $max = (new ReflectionFunction($f))->getNumberOfParameters();
    $labels = array_keys(hostile_values());
    // Where a function takes no argument, the one it does not take is
    // where hostile values meet it.
    $full = max($max, 1);
    foreach (array_keys(ordinary_sets($f)) as $set) {
        for ($n = 0; $n <= $max + 1; $n++) {
            yield [$n, array_fill(0, $n, null), false, $set, true];
            for ($i = 0; $i < $n; $i++) {
                foreach (placements($n, [$i], $labels) as $a) yield [$n, $a, false, $set, $n === $full];
            }
            if ($n > 1) {
                foreach ($labels as $l) yield [$n, array_fill(0, $n, $l), false, $set, false];
            }
        }
        for ($i = 0; $i < $max; $i++) {
            for ($j = $i + 1; $j < $max; $j++) {
                foreach (placements($max, [$i, $j], PAIR_LABELS) as $a) yield [$max, $a, false, $set, false];
                for ($m = $j + 1; $m < $max; $m++) {
                    foreach (placements($max, [$i, $j, $m], TRIPLE_LABELS) as $a) yield [$max, $a, false, $set, false];
                }
            }
        }
        // Under the throwing handler each value once, the positions taken
        // in turn.
        for ($i = 0; $i < $max; $i++) {
            foreach ($labels as $li => $l) {
                $a = array_fill(0, $max, null);
                $a[$i] = $l;
                yield [$max, $a, true, $set, $li % $max === $i];
            }
        }
        // Named arguments that skip optional parameters, which PHP then
        // fills with their defaults: labels with a gap in their positions.
        $required = (new ReflectionFunction($f))->getNumberOfRequiredParameters();
        for ($i = $required + 1; $i < $max; $i++) {
            foreach ([null, ...$labels] as $l) {
                $a = array_fill(0, $required, null);
                $a[$i] = $l;
                yield [$i + 1, $a, false, $set, $l === null];
            }
        }
    }
}

// Whether a call that is not a core call is in a run taking SHARE of the
// list: a hash of the seed, the function and the call's place among the
// function's own calls, so that a function's sample stays the same when
// another function gains calls.
function sampled(string $f, int $place, float $share, string $seed): bool
{
    if ($share >= 1) return true;
    $h = hexdec(substr(hash('sha256', "$seed/$f/$place"), 0, 13));
    return $h / (float)(1 << 52) < $share;
}

// get_hostname_lib with a true resolve flag looks the address up: only the
// loopback address may be looked up, so no query ever leaves the machine.
function reaches_outside(string $f, array $args): bool
{
    $args = array_values($args);
    if ($f !== 'get_hostname_lib' || count($args) < 1) return false;
    $resolve = $args[0];
    $off = $resolve === null || $resolve === false || $resolve === 0 || $resolve === '' || $resolve === '0'
        || $resolve === 0.0 || $resolve === -0.0;
    if ($off) return false;
    // Without an address the client's address is used: the runner clears the
    // environment, so there is none.
    return count($args) >= 2 && $args[1] !== '127.0.0.1';
}

function all_calls(): Generator
{
    foreach (functions() as $f) {
        foreach (calls_of($f) as [$n, $labels, $throwing, $set]) {
            yield [$f, $labels, $throwing, $set];
        }
    }
}

// After a gap in the positions, the arguments go by name.
function arguments(string $f, array $labels, int $set): array
{
    $values = hostile_values();
    $params = (new ReflectionFunction($f))->getParameters();
    $args = [];
    foreach ($labels as $i => $l) {
        $v = $l === null ? ordinary_value($f, $set, $i) : $values[$l];
        if (array_is_list($args) && $i === count($args)) {
            $args[] = $v;
        } else {
            $args[$params[$i]->getName()] = $v;
        }
    }
    return $args;
}

function describe(string $f, array $labels, bool $throwing, int $set): string
{
    $params = (new ReflectionFunction($f))->getParameters();
    $parts = [];
    foreach ($labels as $i => $l) {
        $name = $i === count($parts) ? '' : $params[$i]->getName() . ': ';
        if ($l !== null) {
            $parts[] = $name . $l;
            continue;
        }
        $v = ordinary_value($f, $set, $i);
        $parts[] = $name . (is_string($v) ? '"' . addcslashes($v, "\0..\37\177..\377\"\\") . '"' : var_export($v, true));
    }
    return "$f(" . implode(', ', $parts) . ')' . ($throwing ? ' under a throwing error handler' : '');
}

$mode = $argv[1] ?? 'index';
if ($mode === 'index') {
    $k = 0;
    foreach (functions() as $f) {
        $n = iterator_count(calls_of($f));
        echo "$f $k $n\n";
        $k += $n;
    }
    exit(0);
}
if ($mode === 'pick') {
    $share = (float)$argv[2];
    $seed = $argv[3];
    $k = 0;
    foreach (functions() as $f) {
        $picked = [];
        $place = 0;
        foreach (calls_of($f) as [$n, $labels, $throwing, $set, $core]) {
            if ($core || sampled($f, $place, $share, $seed)) $picked[] = $k;
            $place++;
            $k++;
        }
        echo $f, ' ', implode(' ', $picked), "\n";
    }
    exit(0);
}
if ($mode === 'describe') {
    $want = (int)$argv[2];
    $k = 0;
    foreach (all_calls() as [$f, $labels, $throwing, $set]) {
        if ($k++ === $want) {
            echo describe($f, $labels, $throwing, $set), "\n";
            exit(0);
        }
    }
    exit(1);
}

// The calls run in forked children of this process, so that a call that
// ends the script (a fatal error, an exit) ends only its child, and the next
// child starts at the call after it without a new PHP start-up. Each child
// writes "call K" before call K to standard error and to the progress file;
// when a child is gone this process writes "child exit N" or "child signal N".
// A call that takes longer than CALL_SECONDS ends its child by SIGALRM.
const CALL_SECONDS = 60;

function run_calls(array $calls, array $order, int $p, $progress): void
{
    for ($to = count($order); $p < $to; $p++) {
        $k = $order[$p];
        [$f, $labels, $throwing, $set] = $calls[$k];
        $args = arguments($f, $labels, $set);
        if (reaches_outside($f, $args)) continue;
        fwrite(STDERR, "call $k\n");
        fwrite($progress, "$k\n");
        pcntl_alarm(CALL_SECONDS);
        if ($throwing) {
            set_error_handler(function ($no, $str) { throw new ErrorException($str, 0, $no); });
        }
        ob_start(null, 1 << 16);
        try {
            $r = $f(...$args);
            unset($r);
        } catch (Throwable $e) {
            unset($e);
        }
        ob_end_clean();
        if ($throwing) restore_error_handler();
    }
    pcntl_alarm(0);
    fwrite(STDERR, "end\n");
    fwrite($progress, "end\n");
}

// Only the one function's calls are listed: under the exact unwinder every
// allocation is slow, and the whole list took seconds to make.
[, , $f, $k, $list, $progress_file] = $argv;
if (!in_array($f, functions(), true)) {
    fwrite(STDERR, "$f is not a function of the module\n");
    exit(3);
}
$order = array_map('intval', file($list, FILE_IGNORE_NEW_LINES | FILE_SKIP_EMPTY_LINES));
$wanted = array_flip($order);
$calls = [];
$k = (int)$k;
foreach (calls_of($f) as [$n, $labels, $throwing, $set]) {
    if (isset($wanted[$k])) $calls[$k] = [$f, $labels, $throwing, $set];
    $k++;
}
if (count($calls) !== count($wanted)) {
    fwrite(STDERR, "calls not in the list: " . implode(' ', array_keys(array_diff_key($wanted, $calls))) . "\n");
    exit(3);
}
hostile_values();
image_fixture();
warm_thread_state();
$p = 0;
$to = count($order);
for ($children = 0; $p < $to && $children <= $to; $children++) {
    file_put_contents($progress_file, '');
    $pid = pcntl_fork();
    if ($pid < 0) {
        fwrite(STDERR, "fork failed\n");
        exit(3);
    }
    if ($pid === 0) {
        // Tells a fatal error from an exit after the child is gone.
        register_shutdown_function(function () {
            $e = error_get_last();
            fwrite(STDERR, $e && $e['type'] === E_ERROR ? "fatal error\n" : "shutdown\n");
        });
        run_calls($calls, $order, $p, fopen($progress_file, 'a'));
        exit(0);
    }
    pcntl_waitpid($pid, $status);
    if (pcntl_wifexited($status)) {
        fwrite(STDERR, 'child exit ' . pcntl_wexitstatus($status) . "\n");
    } else {
        fwrite(STDERR, 'child signal ' . pcntl_wtermsig($status) . "\n");
    }
    $lines = file($progress_file, FILE_IGNORE_NEW_LINES);
    $last = $lines ? end($lines) : null;
    if ($last === 'end') break;
    // The next child starts after the call that ended this one.
    $p = $last === null ? $p + 1 : $wanted[(int)$last] + 1;
}
