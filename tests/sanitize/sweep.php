<?php
// One large call of a function (about 1 MB of text where it takes text),
// under a memory limit set just above what the script uses before the call:
//
//   php -d memory_limit=-1 sweep.php cases                the cases, one a line
//   php -d memory_limit=-1 sweep.php run CASE OFFSET FILL  OFFSET -1: no limit
//
// The limit is the allocator's real usage before the call plus OFFSET bytes.
// FILL "filled": the free pages are filled first (see fill_free_pages), so
// that any call that allocates a page or more meets the limit; "unfilled":
// the script holds only the call's arguments, so the usage before the call,
// and with it the hard limit (twice the limit), is as low as it gets.
// Standard output: what the call printed, "result ..." with the result's
// length and digest, and "shutdown" from a shutdown function, which also
// writes "usage BEFORE PEAK" (real bytes) to standard error.
//
// A case is a function name, or a name and a variant after a slash. Every
// function of the module has a case: one missing from the table gets 1 MB of
// Korean text in each of its required parameters.

const MB = 1 << 20;

// The texts are made when a case is run, so that only its own are there.
function ko(): string { return str_repeat("\xb0\xa1", MB / 2); }            // 가 ...
function mixed_ko(): string { return str_repeat("\xb0\xa1\x8c\x63", MB / 4); } // 가 and an extension syllable
function utf8_ko(): string { return str_repeat("\xea\xb0\x80", 350000); }  // 가 in UTF-8

// A 1 MB file in the work folder, the same for every run; written under
// another name and renamed, so that runs side by side never read half of it.
function sweep_file(): string
{
    $name = 'sweep-read.dat';
    if (!is_file($name) || filesize($name) !== MB) {
        $part = "$name." . getmypid();
        file_put_contents($part, ko());
        rename($part, $name);
    }
    return $name;
}

function cases(): array
{
    return [
        'ncrencode_lib' => fn() => [mixed_ko(), 0],
        'ncrencode_lib/extensions' => fn() => [mixed_ko(), 1],
        'ncrdecode_lib' => fn() => [str_repeat('&#44032;', MB / 8)],
        'uniencode_lib' => fn() => [ko(), "\\u", ";"],
        'unidecode_lib' => fn() => [str_repeat("\\uAC00;", intdiv(MB, 7)), "cp949", "\\u", ";"],
        'utf8encode_lib' => fn() => [mixed_ko(), "CP949"],
        'utf8decode_lib' => fn() => [utf8_ko(), "EUC-KR"],
        'postposition_lib' => fn() => [ko() . "\xc3\xa5", "\xb8\xa6", 0],
        'check_uristr_lib' => fn() => [str_repeat('a', MB)],
        'check_filename_lib' => fn() => [str_repeat('a', MB)],
        'check_htmltable_lib' => fn() => [str_repeat('<table><tr><td>x</td></tr></table>', intdiv(MB, 34))],
        'is_email_lib' => fn() => [str_repeat('a', MB) . '@example.com'],
        'is_url_lib' => fn() => ['http://example.com/' . str_repeat('a', MB)],
        'is_hangul_lib' => fn() => [ko()],
        'autolink_lib' => fn() => [str_repeat('see http://a.example/x and u@b.example ', intdiv(MB, 40))],
        'substr_lib' => fn() => [ko(), 1, 1000000, 0],
        'substr_lib/extensions' => fn() => [mixed_ko(), 1, 1000000, 0],
        'substr_lib/utf8' => fn() => [utf8_ko(), 1, 1000000, 1],
        'perror_lib' => fn() => [ko(), 0, "1", 5],
        'pnotice_lib' => fn() => [ko(), 0],
        'movepage_lib' => fn() => ['http://127.0.0.1/' . str_repeat('a', MB), 0],
        'human_fsize_lib' => fn() => [PHP_INT_MAX, 1],
        'get_microtime_lib' => fn() => ["0.25 1000", "0.75 1001"],
        'getfiletype_lib' => fn() => [str_repeat('a.', MB / 2) . 'jpeg'],
        'agentinfo_lib' => function () {
            $_SERVER['HTTP_USER_AGENT'] = str_repeat('Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1) ', intdiv(MB, 50));
            return [];
        },
        'get_hostname_lib' => fn() => [0, str_repeat('1', MB)],
        'getfile_lib' => fn() => [sweep_file(), 0],
        'readfile_lib' => fn() => [' ' . sweep_file() . "\n", 0],
        'putfile_lib' => fn() => ['sweep-put.txt', ko(), 0],
        'filelist_lib' => function () {
            // A folder per run with the same entries each time: the shared
            // work folder changes while other cases' runs write there.
            $dir = 'sweep-list-' . getmypid();
            @mkdir($dir);
            @mkdir("$dir/sub.txt");
            $names = [];
            for ($i = 0; $i < 200; $i++) {
                $names[] = $name = sprintf('%s/entry-%03d-%s.%s', $dir, $i, str_repeat('x', 80), $i % 4 ? 'txt' : 'dat');
                file_put_contents($name, 'x');
            }
            register_shutdown_function(function () use ($dir, $names) {
                foreach ($names as $name) @unlink($name);
                @rmdir("$dir/sub.txt");
                @rmdir($dir);
            });
            return [$dir, 'f', 'txt$'];
        },
        'mailsource_lib' => fn() => ['ko', "\xbc\xee <shop@mail.test>", "\xb0\xed <a@b.test>", ko(), '<body>' . ko() . '</body>'],
        'mailsource_lib/attachment' => function () {
            // In the work directory, a folder per run (runs go side by side)
            // and one file name for all, since the name is in the message.
            $dir = 'sweep-mail-' . getmypid();
            @mkdir($dir);
            file_put_contents("$dir/attachment.bin", str_repeat("\0\xff", MB / 2));
            register_shutdown_function(function () use ($dir) {
                @unlink("$dir/attachment.bin");
                @rmdir($dir);
            });
            return ['en', 's@mail.test', 'a@b.test', 'S', 'h', '', "$dir/attachment.bin"];
        },
        // A header of 1 MB (a folded To list of 32,768 named recipients)
        // before a Korean body: the sender and the list are read from it,
        // and the first recipient, whose domain has no exchanger to reach
        // here (no network), fails with its warning.
        'sockmail_lib' => fn() => ["From: =?EUC-KR?B?sKE=?= <shop@mail.test>\r\nTo: "
            . str_repeat("=?EUC-KR?B?sKE=?= <a@b.test>,\r\n ", intdiv(MB, 32)) . "c@d.test\r\n\r\n" . ko(), '', '', 1],
        'imgresize_lib' => fn() => imgresize_case(),
    ];
}

// A noisy 400 x 300 JPEG (made with gd, loaded for this case only) resized
// to a 520-wide PNG sent to the client into an output buffer, so that the
// image's blocks land in PHP's memory while the call writes them. The
// pixels stay below the lowest limit the sweep sets (one chunk).
function imgresize_case(): array
{
    if (!extension_loaded('gd')) dl('gd.so');
    mt_srand(12);
    $im = imagecreatetruecolor(400, 300);
    for ($y = 0; $y < 300; $y++) {
        for ($x = 0; $x < 400; $x++) imagesetpixel($im, $x, $y, mt_rand(0, 0xffffff));
    }
    // The runs of a sweep share their folder: each writes a source of its own.
    $source = 'sweep-source-' . getmypid() . '.jpg';
    imagejpeg($im, $source, 95);
    imagedestroy($im);
    register_shutdown_function(fn() => @unlink($source));
    ob_start();
    return [$source, 'png', 520];
}

// Fills the free pages of the allocator's chunks (cached empty chunks too,
// which count as used), so that the call's first allocation of a page or more
// needs a new chunk, which is where the memory limit is checked; without it a
// call could do all its work in free space that no limit reaches. One-page
// fillers go in until one needs a new chunk; that chunk's other pages are
// filled too. Nothing is given back, since a chunk given back stays cached.
const PAGE_FILLER = 4000;       // the text length of a one-page string
const CHUNK_PAGES = 511;        // pages of a chunk after its header page
const MAX_FILLERS = 8192;

// A composed message has a Message-ID, a Date and boundaries of its own
// each time: they are written as fixed texts before the digest is taken.
function stable_result(string $f, mixed $r): mixed
{
    if ($f !== 'mailsource_lib' || !is_string($r)) return $r;
    $r = preg_replace('/^(Message-ID: <)[^>\r]*/m', '$1id', $r);
    $r = preg_replace('/^(Date: )[^\r]*/m', '$1date', $r);
    return preg_replace('/--=_NextPart_000_0[0-9A-F]{3}_[0-9A-F]{8}\.[0-9A-F]{8}/', 'boundary', $r);
}

function fill_free_pages(): array
{
    $fill = array_fill(0, MAX_FILLERS, null);   // no growth while filling
    $i = 0;
    $real = memory_get_usage(true);
    while ($i < MAX_FILLERS) {
        $fill[$i++] = str_repeat('f', PAGE_FILLER);
        if (memory_get_usage(true) !== $real) break;
    }
    for ($n = 1; $n < CHUNK_PAGES && $i < MAX_FILLERS; $n++) $fill[$i++] = str_repeat('f', PAGE_FILLER);
    return $fill;
}

function case_names(): array
{
    $table = cases();
    $names = [];
    foreach (get_extension_funcs('velmar') ?: [] as $f) {
        $own = array_filter(array_keys($table), fn($k) => $k === $f || str_starts_with($k, "$f/"));
        array_push($names, ...($own ?: [$f]));
    }
    return $names;
}

function case_args(string $name): array
{
    $table = cases();
    if (isset($table[$name])) return $table[$name]();
    $f = explode('/', $name)[0];
    $required = (new ReflectionFunction($f))->getNumberOfRequiredParameters();
    return array_fill(0, $required, str_repeat("\xb0\xa1", MB / 2));
}

if (($argv[1] ?? '') === 'cases') {
    echo implode("\n", case_names()), "\n";
    exit(0);
}

$name = $argv[2];
$offset = (int)$argv[3];
$filled = ($argv[4] ?? 'filled') === 'filled';
$f = explode('/', $name)[0];
$args = case_args($name);
$fill = $filled ? fill_free_pages() : [];
$before = 0;
register_shutdown_function(function () use (&$before) {
    echo "shutdown\n";
    fwrite(STDERR, "usage $before " . memory_get_peak_usage(true) . "\n");
});
gc_collect_cycles();
$before = memory_get_usage(true);
if ($offset >= 0 && ini_set('memory_limit', (string)($before + $offset)) === false) {
    fwrite(STDERR, "memory_limit not set\n");
    exit(3);
}
memory_reset_peak_usage();
$r = $f(...$args);
$r = stable_result($f, $r);
echo 'result ', get_debug_type($r), ' ', is_string($r) ? strlen($r) . ' ' . md5($r) : md5(serialize($r)), "\n";
