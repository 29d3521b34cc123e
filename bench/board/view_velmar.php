<?php
// A post's view page with Velmar: the photo resized to the column's width
// by imgresize_lib (into this worker's own file, which the page links),
// and the body with its addresses linked.
$utf8 = ($_GET['cs'] ?? '') === 'utf8';
$posts = require __DIR__ . ($utf8 ? '/posts_utf8.php' : '/posts_euc.php');
$post = $posts[(int) ($_GET['no'] ?? 0) % count($posts)];
header('Content-Type: text/html; charset=' . ($utf8 ? 'UTF-8' : 'EUC-KR'));
$thumb = sys_get_temp_dir() . '/view-velmar-' . getmypid() . '.jpg';
if (imgresize_lib(__DIR__ . '/photo.jpg', 'jpeg', 480, 0, $thumb) !== true) {
    http_response_code(500);
    exit("imgresize_lib failed\n");
}
$body = autolink_lib(htmlspecialchars($post['body'], ENT_QUOTES, 'ISO-8859-1'));
printf("<!DOCTYPE html><html><head><title>%s</title></head><body><h1>%s</h1>\n<img src=\"thumb.php?f=%s\" width=\"480\">\n<div>%s</div></body></html>\n",
    htmlspecialchars($post['title'], ENT_QUOTES, 'ISO-8859-1'), htmlspecialchars($post['title'], ENT_QUOTES, 'ISO-8859-1'),
    basename($thumb), nl2br($body));
