<?php
// Writes the post's photo, FOLDER/photo.jpg: 1600x1200, gradients and
// noise from a fixed seed, so that it compresses like a photograph.
$dir = $argv[1] ?? die("usage: make_photo.php FOLDER\n");
mt_srand(20030302);
$im = imagecreatetruecolor(1600, 1200);
for ($y = 0; $y < 1200; $y += 4) {
    for ($x = 0; $x < 1600; $x += 4) {
        $c = imagecolorallocate($im, intdiv($x, 7) + mt_rand(0, 40) & 255, intdiv($y, 5) + mt_rand(0, 40) & 255, intdiv($x + $y, 11) + mt_rand(0, 40) & 255);
        imagefilledrectangle($im, $x, $y, $x + 3, $y + 3, $c);
    }
}
imagejpeg($im, "$dir/photo.jpg", 90);
