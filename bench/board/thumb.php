<?php
// Serves a worker's resized photo (the view pages' <img src>).
$name = basename($_GET['f'] ?? '');
$path = sys_get_temp_dir() . '/' . $name;
if (!preg_match('/^view-(velmar|php)-\d+\.jpg$/', $name) || !is_file($path)) {
    http_response_code(404);
    exit;
}
header('Content-Type: image/jpeg');
readfile($path);
