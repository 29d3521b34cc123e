<?php
// The resized picture as the whole reply, headers included.
chdir(__DIR__);
$w = max(1, min(400, (int)($_GET['w'] ?? 100)));
imgresize_lib(($_GET['png'] ?? '') === '1' ? "data/photo.png" : "data/photo.jpg", $_GET['type'] ?? "jpeg", $w);
exit;
