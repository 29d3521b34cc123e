<?php
// The board's list page with Velmar: 50 titles cut to fit the column, the
// author with the subject particle that fits the name, and the beginning of
// each post with its addresses linked. ?cs=utf8 serves the UTF-8 board.
$utf8 = ($_GET['cs'] ?? '') === 'utf8';
$posts = require __DIR__ . ($utf8 ? '/posts_utf8.php' : '/posts_euc.php');
header('Content-Type: text/html; charset=' . ($utf8 ? 'UTF-8' : 'EUC-KR'));
$particle = $utf8 ? '이' : "\xC0\xCC";
$more = $utf8 ? ' 님의 글' : " \xB4\xD4\xC0\xC7 \xB1\xDB";
echo "<!DOCTYPE html><html><head><title>board</title></head><body><table>\n";
foreach ($posts as $n => $post) {
    $title = substr_lib($post['title'], 0, 40, (int) $utf8);
    $author = $post['author'] . postposition_lib($post['author'], $particle, (int) $utf8);
    $excerpt = autolink_lib(htmlspecialchars(substr_lib($post['body'], 0, 300, (int) $utf8), ENT_QUOTES, 'ISO-8859-1'));
    printf("<tr><td>%d</td><td><a href=\"view.php?no=%d\">%s</a></td><td>%s%s</td><td>%d</td></tr>\n<tr><td></td><td colspan=\"3\">%s</td></tr>\n",
        50 - $n, $n, htmlspecialchars($title, ENT_QUOTES, 'ISO-8859-1'), htmlspecialchars($author, ENT_QUOTES, 'ISO-8859-1'),
        $more, $post['hits'], nl2br($excerpt));
}
echo "</table></body></html>\n";
