<?php
// The same list page with what a PHP user has today: mbstring cuts the
// titles to a width (a Hangul syllable is two columns, as it is two bytes
// of EUC-KR; a syllable that would pass the width is left out, where
// substr_lib keeps it), a userland function picks the particle (it reads UTF-8, so an
// EUC-KR board converts the name there and the answer back), and
// preg_replace links the addresses.
require __DIR__ . '/postposition_userland.php';
require __DIR__ . '/autolink_userland.php';
$utf8 = ($_GET['cs'] ?? '') === 'utf8';
$posts = require __DIR__ . ($utf8 ? '/posts_utf8.php' : '/posts_euc.php');
header('Content-Type: text/html; charset=' . ($utf8 ? 'UTF-8' : 'EUC-KR'));
$charset = $utf8 ? 'UTF-8' : 'UHC';
$more = $utf8 ? ' 님의 글' : " \xB4\xD4\xC0\xC7 \xB1\xDB";
echo "<!DOCTYPE html><html><head><title>board</title></head><body><table>\n";
foreach ($posts as $n => $post) {
    $title = mb_strimwidth($post['title'], 0, 40, '', $charset);
    if ($utf8) {
        $author = $post['author'] . postposition_mb($post['author'], '이');
    } else {
        $name = mb_convert_encoding($post['author'], 'UTF-8', 'UHC');
        $author = $post['author'] . mb_convert_encoding(postposition_mb($name, '이'), 'UHC', 'UTF-8');
    }
    $excerpt = autolink_userland(htmlspecialchars(mb_strimwidth($post['body'], 0, 300, '', $charset), ENT_QUOTES, 'ISO-8859-1'), false);
    printf("<tr><td>%d</td><td><a href=\"view.php?no=%d\">%s</a></td><td>%s%s</td><td>%d</td></tr>\n<tr><td></td><td colspan=\"3\">%s</td></tr>\n",
        50 - $n, $n, htmlspecialchars($title, ENT_QUOTES, 'ISO-8859-1'), htmlspecialchars($author, ENT_QUOTES, 'ISO-8859-1'),
        $more, $post['hits'], nl2br($excerpt));
}
echo "</table></body></html>\n";
