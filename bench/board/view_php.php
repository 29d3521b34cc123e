<?php
// The same view page with PHP's gd functions and preg_replace.
require __DIR__ . '/autolink_userland.php';
$utf8 = ($_GET['cs'] ?? '') === 'utf8';
$posts = require __DIR__ . ($utf8 ? '/posts_utf8.php' : '/posts_euc.php');
$post = $posts[(int) ($_GET['no'] ?? 0) % count($posts)];
header('Content-Type: text/html; charset=' . ($utf8 ? 'UTF-8' : 'EUC-KR'));
$thumb = sys_get_temp_dir() . '/view-php-' . getmypid() . '.jpg';
$source = imagecreatefromjpeg(__DIR__ . '/photo.jpg');
$width = 480;
$height = intdiv(imagesy($source) * $width, imagesx($source));
$target = imagecreatetruecolor($width, $height);
imagecopyresampled($target, $source, 0, 0, 0, 0, $width, $height, imagesx($source), imagesy($source));
if (!imagejpeg($target, $thumb, 80)) {
    http_response_code(500);
    exit("imagejpeg failed\n");
}
$body = autolink_userland(htmlspecialchars($post['body'], ENT_QUOTES, 'ISO-8859-1'), false);
printf("<!DOCTYPE html><html><head><title>%s</title></head><body><h1>%s</h1>\n<img src=\"thumb.php?f=%s\" width=\"480\">\n<div>%s</div></body></html>\n",
    htmlspecialchars($post['title'], ENT_QUOTES, 'ISO-8859-1'), htmlspecialchars($post['title'], ENT_QUOTES, 'ISO-8859-1'),
    basename($thumb), nl2br($body));
