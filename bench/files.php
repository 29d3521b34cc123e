<?php
// Calls per second of getfile_lib against file_get_contents (1 KB and
// 10 MB files), of filelist_lib against scandir with an is_file/is_dir
// filter and preg_grep (10,000 entries), and of readfile_lib against
// file_get_contents("http://...") on a 5 MB document, in one run. The
// contenders alternate over a few rounds; the best round of each counts.
//
//   php files.php WORKDIR URL            the ratios
//   php files.php memory HOW URL         peak memory growth of one fetch

function high_water(): int
{
    preg_match('/VmHWM:\s+(\d+)/', file_get_contents('/proc/self/status'), $m);
    return (int)$m[1] * 1024;
}

if ($argv[1] === 'memory') {
    [, , $how, $url] = $argv;
    $before = high_water();
    $doc = $how === 'readfile_lib' ? readfile_lib($url) : file_get_contents($url);
    $grown = high_water() - $before;
    printf("  %-18s %5.2f MB for %.2f MB (%.2fx the document)\n", $how, $grown / 1048576, strlen($doc) / 1048576,
           $grown / strlen($doc));
    exit(0);
}

[, $dir, $url] = $argv;
$rounds = 7;

file_put_contents("$dir/small.txt", str_repeat("0123456789abcdef", 64));
file_put_contents("$dir/big.dat", random_bytes(10 << 20));
mkdir("$dir/list");
for ($i = 0; $i < 10000; ++$i) {
    $name = sprintf("$dir/list/%s%05d.%s", ['photo', 'doc', 'img'][$i % 3], $i, ['jpg', 'txt', 'png', 'gif'][$i % 4]);
    if ($i % 10 === 0) mkdir($name); else touch($name);
}

// Seconds for the best of $rounds rounds of $calls calls.
function best(callable $f, int $calls, int $rounds): float
{
    $best = INF;
    for ($r = 0; $r < $rounds; ++$r) {
        $t = hrtime(true);
        for ($i = 0; $i < $calls; ++$i) $f();
        $best = min($best, (hrtime(true) - $t) / 1e9);
    }
    return $best;
}

function duel(string $title, int $calls, callable $ours, callable $theirs, int $rounds): void
{
    // Both must give the same answer before they are timed.
    if ($ours() !== $theirs()) { echo "$title: the answers differ\n"; exit(1); }
    $a = $b = INF;
    for ($r = 0; $r < $rounds; ++$r) {     // alternate, so that drift hits both
        $a = min($a, best($ours, $calls, 1));
        $b = min($b, best($theirs, $calls, 1));
    }
    printf("%-46s %10.0f/s %10.0f/s  %5.2fx\n", $title, $calls / $a, $calls / $b, $b / $a);
}

printf("%-46s %12s %12s  %s\n", "", "Velmar", "PHP", "ratio");
duel("getfile_lib vs file_get_contents, 1 KB", 20000,
     fn() => getfile_lib("$dir/small.txt"), fn() => file_get_contents("$dir/small.txt"), $rounds);
duel("getfile_lib vs file_get_contents, 10 MB", 20,
     fn() => getfile_lib("$dir/big.dat"), fn() => file_get_contents("$dir/big.dat"), $rounds);
$list = "$dir/list";
duel("filelist_lib(f, pattern) vs scandir+is_file+preg_grep", 20,
     function () use ($list) { $r = filelist_lib($list, "f", "^photo.*\\.jpg$"); sort($r); return $r; },
     function () use ($list) {
         $r = array_values(preg_grep('/^photo.*\.jpg$/', array_filter(scandir($list, SCANDIR_SORT_NONE),
                  fn($n) => $n !== '.' && $n !== '..' && is_file("$list/$n"))));
         sort($r);
         return $r;
     }, $rounds);
duel("filelist_lib(d) vs scandir+is_dir", 20,
     function () use ($list) { $r = filelist_lib($list, "d"); sort($r); return $r; },
     function () use ($list) {
         $r = array_values(array_filter(scandir($list, SCANDIR_SORT_NONE),
                  fn($n) => $n !== '.' && $n !== '..' && is_dir("$list/$n")));
         sort($r);
         return $r;
     }, $rounds);
// HTTP/1.0 from PHP gives headers apart; only the body is compared.
$body = fn() => md5(file_get_contents($url));
if (md5(readfile_lib($url)) !== $body()) { echo "the fetched documents differ\n"; exit(1); }
duel("readfile_lib vs file_get_contents(http), 5 MB", 20,
     fn() => strlen(readfile_lib($url)), fn() => strlen(file_get_contents($url)), $rounds);
