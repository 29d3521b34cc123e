<?php
// Writes the board's 50 posts, from a fixed seed, as PHP data files in the
// folder given: posts_euc.php (EUC-KR) and posts_utf8.php (the same in
// UTF-8). Each post has a title of 30 to 120 bytes (tags, Hangul, Latin
// words, numbers), an author's name and a body of about 1 KB with web and
// mail addresses in it.
$dir = $argv[1] ?? die("usage: make_posts.php FOLDER\n");
mt_srand(20030302);

function hangul_word(int $syllables): string
{
    $w = '';
    for ($i = 0; $i < $syllables; ++$i) $w .= chr(mt_rand(0xB0, 0xC8)) . chr(mt_rand(0xA1, 0xFE));
    return $w;
}

function words(int $bytes): string
{
    static $latin = ['PHP', 'mysql', 'Q&A', 'board', 'v2.1', 'Linux', 'apache', 'OK', '2026', '!!'];
    $text = '';
    while (strlen($text) < $bytes) {
        $text .= (mt_rand(0, 9) < 7 ? hangul_word(mt_rand(1, 4)) : $latin[mt_rand(0, 9)]) . ' ';
    }
    return rtrim($text);
}

$tags = ["[\xB0\xF8\xC1\xF6] ", "[\xC1\xFA\xB9\xAE] ", "Re: ", ""];   // [공지] [질문] Re:
$links = ['http://www.example.kr/board/view.php?id=%d', 'https://shop.example.kr/item/%d.html',
          'user%d@example.kr', 'ftp://files.example.kr/pub/v%d.zip'];
$posts = [];
for ($i = 0; $i < 50; ++$i) {
    $body = '';
    while (strlen($body) < 1000) {
        $body .= words(mt_rand(60, 160)) . ' ';
        if (mt_rand(0, 2) == 0) $body .= sprintf($links[mt_rand(0, 3)], mt_rand(1, 9999)) . ' ';
        if (mt_rand(0, 4) == 0) $body .= "\n";
    }
    $posts[] = [
        'title' => $tags[mt_rand(0, 3)] . words(mt_rand(30, 120)),
        'author' => mt_rand(0, 4) ? hangul_word(mt_rand(2, 3)) : ['Kim', 'Lee', 'Park', 'admin'][mt_rand(0, 3)],
        'body' => $body,
        'hits' => mt_rand(0, 99999),
    ];
}
file_put_contents("$dir/posts_euc.php", "<?php\nreturn " . var_export($posts, true) . ";\n");
$utf8 = array_map(fn($p) => array_map(fn($v) => is_string($v) ? mb_convert_encoding($v, 'UTF-8', 'UHC') : $v, $p), $posts);
file_put_contents("$dir/posts_utf8.php", "<?php\nreturn " . var_export($utf8, true) . ";\n");
