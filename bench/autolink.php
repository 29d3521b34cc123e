<?php
// autolink_lib against the same 19 replacements done with preg_replace in
// PHP, side by side in one run, on a corpus of forum posts. Every post must
// come out identical; the ratio is the userland time over the extension's.
//
//   php -d extension=modules/velmar.so bench/autolink.php [ROUNDS]

require __DIR__ . '/autolink_userland.php';
require __DIR__ . '/autolink_corpus.php';

if (!function_exists('autolink_lib')) {
    fwrite(STDERR, "autolink_lib is missing: load the extension (-d extension=modules/velmar.so)\n");
    exit(2);
}
$rounds = max(1, (int) ($argv[1] ?? 15));
$posts = autolink_corpus();
$agents = [
    'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36' => false,
    'Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)' => true,
];
$with_addresses = 0;
foreach ($posts as $post) {
    if (strpos($post, '://') !== false || strpos($post, '@') !== false) {
        $with_addresses++;
    }
}
$bytes = array_sum(array_map('strlen', $posts));
printf("corpus: %d posts, %d bytes (%d to %d each), %d holding \"://\" or \"@\"\n",
    count($posts), $bytes, min(array_map('strlen', $posts)), max(array_map('strlen', $posts)), $with_addresses);

$failed = false;
foreach ($agents as $agent => $msie) {
    putenv("HTTP_USER_AGENT=$agent");
    $_SERVER['HTTP_USER_AGENT'] = $agent;

    $differ = 0;
    foreach ($posts as $i => $post) {
        $mine = autolink_lib($post);
        $theirs = autolink_userland($post, $msie);
        if (!is_string($mine) || $mine !== $theirs) {
            if ($differ++ < 3) {
                fwrite(STDERR, "post $i differs\n");
            }
        }
    }
    if ($differ > 0) {
        printf("%s: %d of %d posts differ\n", $msie ? 'MSIE' : 'other browsers', $differ, count($posts));
        $failed = true;
        continue;
    }

    printf("%s: identical on all %d posts\n", $msie ? 'MSIE' : 'other browsers', count($posts));
    $groups = [
        'whole corpus' => $posts,
        'posts with "://" or "@"' => array_filter($posts, fn($p) => strpos($p, '://') !== false || strpos($p, '@') !== false),
        'posts without' => array_filter($posts, fn($p) => strpos($p, '://') === false && strpos($p, '@') === false),
    ];
    foreach ($groups as $label => $group) {
        // Alternate the two within each round, so that both see the same load.
        $userland = [];
        $extension = [];
        for ($r = 0; $r < $rounds; $r++) {
            $t = hrtime(true);
            foreach ($group as $post) {
                autolink_userland($post, $msie);
            }
            $userland[] = hrtime(true) - $t;
            $t = hrtime(true);
            foreach ($group as $post) {
                autolink_lib($post);
            }
            $extension[] = hrtime(true) - $t;
        }
        sort($userland);
        sort($extension);
        $mid = intdiv($rounds, 2);
        printf("  %-24s median of %d rounds: userland %6.1f ms, autolink_lib %6.1f ms, %.2fx\n",
            $label . ':', $rounds, $userland[$mid] / 1e6, $extension[$mid] / 1e6, $userland[$mid] / $extension[$mid]);
    }
}
exit($failed ? 1 : 0);
