<?php
// imgresize_lib against the job a PHP user writes with gd's functions:
// decode, a true-colour target, imagecopyresampled over the whole images,
// the headers and imagejpeg at 80 (or imagepng) straight to the client. A
// photograph-like 2000 x 1500 JPEG and a 2000 x 1500 PNG, each to 200 wide,
// and the PNG with alpha, which the careful script keeps in a PNG (alpha
// blending off, alpha saved) and lays on white for a JPEG.
// The contenders alternate round by round; the best round of each counts.
// Output goes to an output buffer that is thrown away, the same for both;
// the report is written to STDOUT's stream, past PHP's output, so that the
// response's headers stay open to both.

$rounds = max(3, (int)($argv[1] ?? 15));
$dir = sys_get_temp_dir() . '/velmar-bench-image-' . getmypid();
mkdir($dir);
register_shutdown_function(function () use ($dir) {
    array_map('unlink', glob("$dir/*"));
    rmdir($dir);
});

// Smooth gradients with some noise and edges, so that both encoders and the
// resampler see something like a photograph.
mt_srand(20030302);
$im = imagecreatetruecolor(2000, 1500);
for ($y = 0; $y < 1500; $y += 4) {
    for ($x = 0; $x < 2000; $x += 4) {
        $r = (int)(128 + 100 * sin($x / 170) + mt_rand(-20, 20));
        $g = (int)(128 + 100 * cos($y / 130) + mt_rand(-20, 20));
        $b = (int)(($x + $y) / 14) % 256;
        imagefilledrectangle($im, $x, $y, $x + 3, $y + 3, imagecolorallocate($im, max(0, min(255, $r)), max(0, min(255, $g)), $b));
    }
}
imagejpeg($im, "$dir/photo.jpg", 85);
imagepng($im, "$dir/photo.png");
// The same picture fading out towards its right edge.
imagealphablending($im, false);
imagesavealpha($im, true);
for ($x = 0; $x < 2000; $x += 8) {
    for ($y = 0; $y < 1500; $y += 8) {
        $c = imagecolorat($im, $x, $y);
        imagefilledrectangle($im, $x, $y, $x + 7, $y + 7, ($c & 0xffffff) | (intdiv($x * 127, 1999) << 24));
    }
}
imagepng($im, "$dir/clear.png");
imagedestroy($im);
fprintf(STDOUT, "sources: 2000x1500 JPEG of %d KB, 2000x1500 PNG of %d KB, the PNG with alpha %d KB; %d rounds\n\n",
    filesize("$dir/photo.jpg") >> 10, filesize("$dir/photo.png") >> 10, filesize("$dir/clear.png") >> 10, $rounds);

function gd_resize(string $src, bool $png_out, int $width): void
{
    $s = str_ends_with($src, '.png') ? imagecreatefrompng($src) : imagecreatefromjpeg($src);
    $sx = imagesx($s);
    $sy = imagesy($s);
    $height = intdiv($sy * $width, $sx);
    $d = imagecreatetruecolor($width, $height);
    if (str_ends_with($src, 'clear.png')) {
        if ($png_out) {
            imagealphablending($d, false);
            imagesavealpha($d, true);
        } else {
            imagefilledrectangle($d, 0, 0, $width - 1, $height - 1, imagecolorallocate($d, 255, 255, 255));
        }
    }
    imagecopyresampled($d, $s, 0, 0, 0, 0, $width, $height, $sx, $sy);
    imagedestroy($s);
    header($png_out ? 'Content-type: image/png' : 'Content-type: image/jpeg');
    header('Content-Disposition: inline; filename=resize_img.' . ($png_out ? 'png' : 'jpg'));
    $png_out ? imagepng($d) : imagejpeg($d, null, 80);
    imagedestroy($d);
}

function timed(callable $job): float
{
    ob_start();
    $t = hrtime(true);
    $job();
    $t = (hrtime(true) - $t) / 1e9;
    ob_end_clean();
    return $t;
}

function race(int $rounds, callable $ours, callable $theirs): array
{
    $t_ours = $t_theirs = INF;
    for ($i = 0; $i < $rounds; ++$i) {
        $t_theirs = min($t_theirs, timed($theirs));
        $t_ours = min($t_ours, timed($ours));
    }
    return [$t_ours, $t_theirs];
}

function report(string $job, float $ours, float $theirs, float $target): bool
{
    $ratio = $ours / $theirs;
    fprintf(STDOUT, "%s\n", $job);
    fprintf(STDOUT, "  %-28s %8.2f ms\n", 'imgresize_lib', $ours * 1000);
    fprintf(STDOUT, "  %-28s %8.2f ms\n", 'PHP gd functions', $theirs * 1000);
    $ok = $ratio <= $target;
    fprintf(STDOUT, "  time ratio %.3fx (target at most %.2fx) %s\n\n", $ratio, $target, $ok ? "met" : "NOT MET");
    return $ok;
}

$all_ok = true;
foreach ([['photo.jpg', 'jpeg', 'JPEG to a 200-wide JPEG'], ['photo.png', 'png', 'PNG to a 200-wide PNG'],
          ['photo.jpg', 'png', 'JPEG to a 200-wide PNG'], ['clear.png', 'png', 'PNG with alpha to a 200-wide PNG'],
          ['clear.png', 'jpeg', 'PNG with alpha to a 200-wide JPEG on white']] as [$src, $type, $label]) {
    // The same bytes first: a race between different jobs would tell nothing.
    ob_start();
    imgresize_lib("$dir/$src", $type, 200);
    $ours = ob_get_clean();
    ob_start();
    gd_resize("$dir/$src", $type === 'png', 200);
    if (ob_get_clean() !== $ours) {
        fprintf(STDOUT, "%s: the two give different bytes\n", $label);
        exit(1);
    }
    [$t_ours, $t_theirs] = race($rounds,
        fn() => imgresize_lib("$dir/$src", $type, 200),
        fn() => gd_resize("$dir/$src", $type === 'png', 200));
    $all_ok &= report($label, $t_ours, $t_theirs, 1.05);
}
exit($all_ok ? 0 : 1);
