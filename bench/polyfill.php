<?php
// Calls per second (of the function itself, not of a loop of them) of the
// polyfill against the extension and against what a
// PHP user writes by hand today (the userland contenders of bench/: mbstring
// for the charsets and for cutting text, bench/postposition_userland.php,
// bench/autolink_userland.php, file_get_contents and scandir for files), per
// group, on the same inputs.
//
//   php bench/polyfill.php MODULE [ROUNDS]
//
// The extension and the polyfill cannot be loaded in one process, so each
// side runs in a process of its own (this file, "side extension|polyfill"),
// and the userland contender is timed in the polyfill's process, round after
// round in turn with the polyfill, so that load on the machine falls on both
// alike. Each job's results are compared between the sides first: a job
// whose polyfill answer differs from the extension's is reported, not timed.
// Exits 1 when the polyfill is slower than a userland contender.
declare(strict_types=1);

$root = dirname(__DIR__);

/**
 * The jobs: group => name => [closures per round, polyfill/extension
 * closure, userland closure or null, calls each closure makes].
 */
function jobs(string $root): array
{
    mt_srand(20030302);
    $syllable = static fn (): string => chr(mt_rand(0xB0, 0xC8)) . chr(mt_rand(0xA1, 0xFE));
    $title = static function () use ($syllable): string {
        $words = [];
        for ($n = mt_rand(3, 12); $n > 0; --$n) {
            $w = '';
            for ($k = mt_rand(1, 4); $k > 0; --$k) {
                $w .= $syllable();
            }
            $words[] = mt_rand(0, 4) === 0 ? ['PHP', 'Q&A', 'v2.1', 'OK'][mt_rand(0, 3)] : $w;
        }
        return implode(' ', $words);
    };
    $titles = [];
    for ($i = 0; $i < 200; $i++) {
        $titles[] = $title();
    }
    $cp949 = implode("\n", $titles);
    while (strlen($cp949) < 64 * 1024) {
        $cp949 .= "\n" . $cp949;
    }
    $utf8 = mb_convert_encoding($cp949, 'UTF-8', 'CP949');
    $utf8Titles = array_map(static fn (string $t): string => mb_convert_encoding($t, 'UTF-8', 'CP949'), $titles);

    // Words and particles as board scripts pass them: UTF-8 words, the
    // particle's consonant form.
    $words = ["\xec\xb1\x85", "\xec\x82\xac\xea\xb3\xbc", "\xec\x84\x9c\xec\x9a\xb8", 'PHP', '2003', "\xeb\xb0\x94\xeb\x8b\xa4", "\xea\xb8\xb8"];
    $particles = ["\xec\x9d\x84", "\xec\x9d\xb4", "\xec\x9d\x80", "\xea\xb3\xbc", "\xec\x9c\xbc\xeb\xa1\x9c"];

    $post = "Visit http://www.example.com/board/list.php?id=1&page=2 or write to webmaster@example.co.kr.\n"
        . "<a href=\"http://a.example/x\">link</a> ftp://files.example.org/pub/file.tar.gz " . $titles[0] . "\n";
    $posts = str_repeat($post, 20);

    $dir = sys_get_temp_dir() . '/velmar-bench-polyfill-' . getmypid();
    @mkdir($dir);
    @mkdir("$dir/list");
    file_put_contents("$dir/small.txt", str_repeat('x', 1024));
    for ($i = 0; $i < 200; $i++) {
        touch(sprintf('%s/list/%s%03d.%s', $dir, $i % 3 ? 'photo' : 'note', $i, $i % 2 ? 'jpg' : 'txt'));
    }
    register_shutdown_function(static fn () => exec('rm -rf ' . escapeshellarg($dir)));

    $agent = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';

    return [
        'Charset' => [
            'utf8encode_lib, 64 KB of CP949' => [200, fn () => utf8encode_lib($cp949, 'CP949'),
                fn () => mb_convert_encoding($cp949, 'UTF-8', 'CP949')],
            'utf8decode_lib, 64 KB of UTF-8' => [200, fn () => utf8decode_lib($utf8, 'CP949'),
                fn () => mb_convert_encoding($utf8, 'CP949', 'UTF-8')],
            'ncrencode_lib, 64 KB of CP949' => [200, fn () => ncrencode_lib($cp949), null],
        ],
        'Text' => [
            'substr_lib, 200 titles to 30 bytes' => [100, function () use ($titles) {
                $r = '';
                foreach ($titles as $t) {
                    $r .= substr_lib($t, 0, 30);
                }
                return $r;
            }, function () use ($titles) {
                $r = '';
                foreach ($titles as $t) {
                    $r .= mb_strcut($t, 0, 30, 'CP949');
                }
                return $r;
            }, 200],
            'substr_lib UTF-8 mode, 200 titles' => [100, function () use ($utf8Titles) {
                $r = '';
                foreach ($utf8Titles as $t) {
                    $r .= substr_lib($t, 0, 30, 1);
                }
                return $r;
            }, function () use ($utf8Titles) {
                // The same titles cut by mbstring as UTF-8, its own form.
                // (substr_lib's width counts bytes of the CP949 form, so
                // this piece is shorter; it is the cut a user writes.)
                $r = '';
                foreach ($utf8Titles as $t) {
                    $r .= mb_strcut($t, 0, 30, 'UTF-8');
                }
                return $r;
            }, 200],
            'postposition_lib, UTF-8 words' => [2000, function () use ($words, $particles) {
                $r = '';
                foreach ($words as $w) {
                    foreach ($particles as $p) {
                        $r .= postposition_lib($w, $p, 1);
                    }
                }
                return $r;
            }, function () use ($words, $particles) {
                $r = '';
                foreach ($words as $w) {
                    foreach ($particles as $p) {
                        $r .= postposition_mb($w, $p);
                    }
                }
                return $r;
            }, count($words) * count($particles)],
        ],
        'Html' => [
            'autolink_lib, a 4 KB post' => [200, fn () => autolink_lib($posts), fn () => autolink_userland($posts, false)],
        ],
        'Checks' => [
            'is_email_lib and is_url_lib' => [20000, fn () => is_email_lib('webmaster@example.co.kr') . is_url_lib('http://www.example.com/a?b=c'), null],
            'check_htmltable_lib, a small table' => [20000, fn () => check_htmltable_lib('<table><tr><td>a</td><td>b</td></tr></table>'), null],
        ],
        'Client' => [
            'agentinfo_lib' => [20000, function () use ($agent) {
                putenv("HTTP_USER_AGENT=$agent");
                return json_encode(agentinfo_lib());
            }, null],
        ],
        'Files' => [
            'getfile_lib, 1 KB' => [20000, fn () => getfile_lib("$dir/small.txt"), fn () => file_get_contents("$dir/small.txt")],
            'filelist_lib(f, pattern), 200 names' => [200, function () use ($dir) {
                $r = filelist_lib("$dir/list", 'f', '^photo.*\\.jpg$');
                sort($r);
                return implode(',', $r);
            }, function () use ($dir) {
                $list = "$dir/list";
                $r = array_values(preg_grep('/^photo.*\.jpg$/', array_filter(scandir($list, SCANDIR_SORT_NONE),
                    fn ($n) => $n !== '.' && $n !== '..' && is_file("$list/$n"))));
                sort($r);
                return implode(',', $r);
            }],
            'human_fsize_lib' => [20000, fn () => human_fsize_lib(1536, 1) . human_fsize_lib(123456789), null],
        ],
        'Mail' => [
            'mailsource_lib, a short message' => [2000, fn () => preg_replace('/^(Date|Message-ID):.*$|NextPart[0-9A-Za-z_.]+/m', '',
                mailsource_lib('ko', 'Shop <shop@mail.test>', 'a@b.test', 'subject', '<p>body</p>')), null],
        ],
    ];
}

/** Seconds of one round of $calls closures. */
function best_round(callable $f, int $calls): float
{
    $t = hrtime(true);
    for ($i = 0; $i < $calls; $i++) {
        $f();
    }
    return (hrtime(true) - $t) / 1e9;
}

function side(string $root, string $which, int $rounds): void
{
    require $root . '/bench/postposition_userland.php';
    require $root . '/bench/autolink_userland.php';
    $out = [];
    foreach (jobs($root) as $group => $list) {
        $missing = $which === 'polyfill' && !is_file("$root/polyfill/src/$group.php");
        foreach ($list as $name => $job) {
            [$calls, $ours, $theirs] = $job;
            $each = $job[3] ?? 1;
            if ($missing) {
                $out[$group][$name] = ['missing' => true];
                continue;
            }
            try {
                $answer = md5(serialize($ours()));
            } catch (Throwable $e) {
                $out[$group][$name] = ['error' => get_class($e) . ': ' . $e->getMessage()];
                continue;
            }
            $a = $b = INF;
            for ($r = 0; $r < $rounds; $r++) {
                $a = min($a, best_round($ours, $calls));
                if ($theirs !== null && $which === 'polyfill') {
                    $b = min($b, best_round($theirs, $calls));
                }
            }
            $out[$group][$name] = ['answer' => $answer, 'rate' => $calls * $each / $a,
                'userland' => $theirs !== null && $which === 'polyfill' ? $calls * $each / $b : null];
        }
    }
    echo json_encode($out), "\n";
}

if (($argv[1] ?? '') === 'side') {
    side($root, $argv[2], (int) $argv[3]);
    exit(0);
}

$module = $argv[1] ?? '';
$rounds = max(1, (int) ($argv[2] ?? 5));
if (!is_file($module)) {
    fwrite(STDERR, "usage: php bench/polyfill.php MODULE [ROUNDS]\n");
    exit(2);
}
$common = [PHP_BINARY, '-n', '-d', 'extension=mbstring', '-d', 'extension=iconv', '-d', 'extension=gd', '-d', 'memory_limit=-1'];
$run = static function (array $cmd): array {
    $text = shell_exec(implode(' ', array_map('escapeshellarg', $cmd)) . ' 2>&1');
    $data = json_decode(trim((string) $text), true);
    if (!is_array($data)) {
        fwrite(STDERR, "a side failed:\n$text\n");
        exit(2);
    }
    return $data;
};
$ext = $run([...$common, '-d', 'extension=' . $module, __FILE__, 'side', 'extension', (string) $rounds]);
$poly = $run([...$common, '-d', 'auto_prepend_file=' . $root . '/tests/polyfill/prepend.php', __FILE__, 'side', 'polyfill', (string) $rounds]);

printf("%-40s %12s %12s %12s %9s %9s\n", '', 'extension', 'polyfill', 'userland', 'poly/ext', 'poly/user');
$slower = false;
foreach ($ext as $group => $list) {
    echo "$group\n";
    foreach ($list as $name => $e) {
        $p = $poly[$group][$name];
        if (isset($p['missing'])) {
            printf("  %-38s %10.0f/s %12s\n", $name, $e['rate'], 'not yet');
            continue;
        }
        if (isset($p['error']) || isset($e['error'])) {
            printf("  %-38s failed: %s\n", $name, $p['error'] ?? $e['error']);
            continue;
        }
        if ($p['answer'] !== $e['answer']) {
            printf("  %-38s the polyfill's answer differs from the extension's\n", $name);
            continue;
        }
        $user = $p['userland'];
        $vsUser = $user !== null ? $p['rate'] / $user : null;
        if ($vsUser !== null && $vsUser < 1) {
            $slower = true;
        }
        printf("  %-38s %10.0f/s %10.0f/s %12s %8.2fx %9s\n", $name, $e['rate'], $p['rate'],
            $user !== null ? sprintf('%10.0f/s', $user) : '-', $p['rate'] / $e['rate'],
            $vsUser !== null ? sprintf('%.2fx%s', $vsUser, $vsUser < 1 ? ' NO' : '') : '-');
    }
}
exit($slower ? 1 : 0);
