<?php
// Cases of the files group for the differential run. The listing cases read
// a folder this file fills (the same names on every run), so that patterns,
// selectors and kinds of entry meet real names; every case that writes goes
// into that folder too.
declare(strict_types=1);

$dir = sys_get_temp_dir() . '/velmar-polyfill-inputs-files';
if (!is_dir($dir)) {
    @mkdir($dir . '/sub', 0777, true);
    @mkdir($dir . '/pics.jpg');
    foreach (['a.jpg', 'B.JPG', 'notes.txt', "\xb0\xa1\xb3\xaa.txt", 'x(1).txt', 'a+b', 'star*', 'dot.', '.hidden',
              "new\nline", 'tab	name', 'word_one-two', 'aaa', 'abab', '[x]', '{2}', 'back\\slash', 'UPPER.TXT'] as $f) {
        @file_put_contents("$dir/$f", str_repeat($f, 3));
    }
    @symlink("$dir/a.jpg", "$dir/link-to-file");
    @symlink("$dir/sub", "$dir/link-to-dir");
    @symlink("$dir/none", "$dir/dangling");
    if (function_exists('posix_mkfifo')) {
        @posix_mkfifo("$dir/fifo", 0600);
    }
    file_put_contents("$dir/hundred", str_repeat('0123456789', 9) . "ab\0cd\0ef\0\n");
}

// POSIX extended patterns: what compiles, what does not, and the places
// where its sense differs from PCRE's (repetitions of repetitions, "$" at
// a line end, sets with "]" or "-" or "\", classes, back-references, word
// boundaries, intervals).
$patterns = [
    'jpg', '\\.jpg$', '^[[:upper:]]', '^[^a-z]', '[\\]', '[]x]', '[x-]', '[--/]', 'a**', 'a+?$', '(a|b)*c', '^(ab)+$',
    '^a{2,}$', '^a{,2}$', 'a{3,2}', 'a{', 'a{1', 'a{x}', '{2}', '*a', '+', 'a|*b', '(*a)', '()', 'a||b', '(|a)', ')',
    'a)', '((', '(', '[', '[a', '[[:alpha:]', '[[:nope:]]', '[[.a.]-z]', '[[=a=]]', '[z-a]', '\\', 'a\\', '^(a)\\1',
    '(a)\\2', '\\1(a)', '\\<word', 'one\\>', '\\bone\\b', '\\Btw', '\\w+-\\w+', '\\s', '\\S+$', '^.hidden$', 'line$',
    '^new.line$', 'e$', '^$', '^*', '$*', 'a^b', '\\.', '\\(1\\)', '[.]', '[^.]+\\.txt$', "^[\241-\376]", '[[:punct:]]',
    '[[:space:]]', '[[:digit:]]', '\\`a', "t'", "t\\'", 'a{32767}', 'a{32768}', str_repeat('x.', 40000), 'a{0}', 'x{0,0}y', '.', '[^]]',
    str_repeat('(', 200) . 'a' . str_repeat(')', 200), str_repeat('(', 1001) . 'a' . str_repeat(')', 1001),
    "a\0b", 'ab?a?b', '[a-c]+', 'A', '[[:lower:]]+\\.TXT',
];

$cases = [
    'human_fsize_lib' => [],
    'getfiletype_lib' => [],
    'getfile_lib' => [],
    'putfile_lib' => [],
    'readfile_lib' => [],
    'filelist_lib' => [],
];
foreach ([0, 1, 1023, 1023.5, 1024, 1536, 1048575, 1048576, 1073741824 * 1.5, 1099511627776 * 3, -1, -1024, -0.4,
          -0.6, 0.5, 1.5, 2.5, 1e15 + 0.5, 1e300, 5e-324, INF, -INF, NAN, '1e3', ' 12', '0x1A', 'abc', true, null,
          [], [1], 123456789012345678] as $size) {
    $cases['human_fsize_lib'][] = [$size];
    $cases['human_fsize_lib'][] = [$size, 1];
}
$cases['human_fsize_lib'][] = [2048, '1'];
$cases['human_fsize_lib'][] = [2048, 'x'];
foreach (['a.b.c', '.hidden', 'noext', 'end.', '', '.', "a.\0b", "\xb0\xa1.\xb3\xaa", 'A.JPG', 12.5] as $name) {
    $cases['getfiletype_lib'][] = [$name];
}
foreach ([[], [0], [10], [99], [100], [200], [-1], ['10'], [PHP_INT_MIN], [PHP_INT_MAX]] as $limit) {
    $cases['getfile_lib'][] = ["$dir/hundred", ...$limit];
}
// Sizes at the edges of the polyfill's short way (none, one byte, 1 MB and
// one past it), kept beside the older fixture whatever run made that one.
foreach (['empty' => '', 'one' => 'x', 'mb' => str_repeat('m', 1 << 20), 'mb-and-one' => str_repeat('n', (1 << 20) + 1)] as $name => $text) {
    if (!is_file("$dir-sizes/$name")) {
        @mkdir("$dir-sizes");
        @file_put_contents("$dir-sizes/$name", $text);
    }
}
foreach (['empty', 'one', 'mb', 'mb-and-one'] as $name) {
    foreach ([[], [1], [1 << 20], [-1]] as $limit) {
        $cases['getfile_lib'][] = ["$dir-sizes/$name", ...$limit];
    }
}
// What the file system keeps no size for, or one that is not the content's.
foreach (['/dev/zero', '/proc/version', '/proc/self/environ', '/sys/kernel/mm/transparent_hugepage/enabled'] as $special) {
    if (is_readable($special)) {
        $cases['getfile_lib'][] = [$special];
    }
}
foreach (['', $dir, "$dir/", "$dir/sub/../hundred", "$dir//./hundred", "$dir/none", "$dir/fifo\0", "$dir/link-to-file",
          '/dev/null', "$dir/none/deeper"] as $path) {
    $cases['getfile_lib'][] = [$path];
}
$out = "$dir-out";
@mkdir($out);
foreach ([["$out/written", "text"], ["$out/written", "more", 1], ["$out/written", "", 1], ["$out/written", "x\0y", 2],
          ["$out/fresh-append", "first", 1], ["", "x"], ["$out/a\0b", "x"], ["$dir/sub", "x"],
          ["$dir/none/deeper", 'x']] as $args) {
    $cases['putfile_lib'][] = $args;
}
foreach ([["$dir/hundred"], [" $dir/hundred\n"], [''], ["   "], ["$dir/none"], ["hundred", 1], ["$dir/a\0b"],
          ["http://127.0.0.1/a\r\nHost: x"], ["HTTP://127.0.0.1/\x7f"], ["http://"], ["http://:80/"],
          ["http://256.1.1.1/"], ["http://no-such-host.invalid/"]] as $args) {
    $cases['readfile_lib'][] = $args;
}
foreach (['', 'f', 'd', 'l', 'fd', 'fl', 'dl', 'F', 'df', 'x'] as $selector) {
    $cases['filelist_lib'][] = [$dir, $selector];
}
foreach ($patterns as $pattern) {
    $cases['filelist_lib'][] = [$dir, '', $pattern];
}
foreach ([['f', '\\.txt$'], ['d', 'jpg'], ['l', '^link'], ['fl', 'a']] as [$selector, $pattern]) {
    $cases['filelist_lib'][] = [$dir, $selector, $pattern];
}
foreach (['', "$dir/none", "$dir/hundred", "$dir\0x", "$dir/sub/..", '/'] as $path) {
    $cases['filelist_lib'][] = [$path];
}
return $cases;
