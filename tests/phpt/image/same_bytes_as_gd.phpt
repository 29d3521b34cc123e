--TEST--
imgresize_lib() writes the very bytes PHP's gd functions give for the same job, to a file and to the client: gd's defaults for opaque sources, alpha kept in PNG and white under JPEG for transparent ones
--EXTENSIONS--
velmar
gd
--FILE--
<?php
require __DIR__ . '/image.inc';
$dir = fixture_dir('same-bytes');
imagejpeg(picture(400, 300), "$dir/wide.jpg", 92);
imagejpeg(picture(97, 301), "$dir/tall.jpg", 75);
imagepng(picture(160, 120, true), "$dir/alpha.png");
imagepng(palette_picture(90, 60), "$dir/palette.png");
imagejpeg(picture(1000, 3), "$dir/strip.jpg");
// An alpha channel that is opaque everywhere: gd's defaults still.
$opaque = picture(64, 40);
imagesavealpha($opaque, true);
imagepng($opaque, "$dir/opaque-rgba.png");
// A transparent index that no pixel uses: opaque too.
$unused = palette_picture(30, 20);
imagecolortransparent($unused, imagecolorallocate($unused, 1, 2, 3));
imagepng($unused, "$dir/unused-index.png");
// Opaque but for the very last pixel, barely clear.
$one = picture(50, 50);
imagealphablending($one, false);
imagesavealpha($one, true);
imagesetpixel($one, 49, 49, imagecolorallocatealpha($one, 9, 9, 9, 1));
imagepng($one, "$dir/one-clear.png");
imagepng(picture(300, 200), "$dir/opaque.png");

// Nothing reaches the client before the last call, so that each call's
// headers are still open to it.
$lines = [];
$jobs = [
    ['wide.jpg', '', 0, 0], ['wide.jpg', 'jpeg', 200, 0], ['wide.jpg', 'PNG', 0, 75],
    ['wide.jpg', 'png', 640, 480], ['wide.jpg', 'x', 123, 321], ['wide.jpg', 'png', -5, 60],
    ['tall.jpg', 'JPG', 50, 0], ['tall.jpg', 'Png', 0, 400],
    ['alpha.png', 'png', 80, 0], ['alpha.png', 'jpeg', 0, 33], ['alpha.png', 'png', 1, 1],
    ['palette.png', 'png', 45, 0], ['palette.png', '', 0, 0], ['palette.png', 'png', 180, 120],
    ['opaque-rgba.png', 'png', 32, 0], ['opaque-rgba.png', 'jpg', 32, 0],
    ['unused-index.png', 'png', 15, 0], ['unused-index.png', '', 15, 0],
    ['one-clear.png', 'png', 25, 0], ['one-clear.png', 'jpeg', 25, 0],
    ['opaque.png', 'png', 120, 0], ['opaque.png', '', 0, 0],
    ['strip.jpg', 'png', 10, 0], ['strip.jpg', 'jpeg', 0, 7],
];
foreach ($jobs as [$src, $type, $w, $h]) {
    $expected = gd_job("$dir/$src", $type, $w, $h);
    $to_file = imgresize_lib("$dir/$src", $type, $w, $h, "$dir/out");
    $file_same = file_get_contents("$dir/out") === $expected;
    ob_start();
    $to_client = imgresize_lib("$dir/$src", $type, $w, $h);
    $client_same = ob_get_clean() === $expected;
    $info = getimagesizefromstring($expected);
    $lines[] = sprintf("%-16s %-4s %4d %4d -> %s %dx%d: file %s %s, client %s %s", $src, $type, $w, $h,
           image_type_to_extension($info[2], false), $info[0], $info[1],
           var_export($to_file, true), $file_same ? 'same' : 'DIFFERENT',
           var_export($to_client, true), $client_same ? 'same' : 'DIFFERENT');
}
remove_dir($dir);
echo implode("\n", $lines), "\n";
?>
--EXPECT--
wide.jpg                 0    0 -> jpeg 50x50: file true same, client true same
wide.jpg         jpeg  200    0 -> jpeg 200x150: file true same, client true same
wide.jpg         PNG     0   75 -> png 100x75: file true same, client true same
wide.jpg         png   640  480 -> png 640x480: file true same, client true same
wide.jpg         x     123  321 -> jpeg 123x321: file true same, client true same
wide.jpg         png    -5   60 -> png 80x60: file true same, client true same
tall.jpg         JPG    50    0 -> jpeg 50x155: file true same, client true same
tall.jpg         Png     0  400 -> png 128x400: file true same, client true same
alpha.png        png    80    0 -> png 80x60: file true same, client true same
alpha.png        jpeg    0   33 -> jpeg 44x33: file true same, client true same
alpha.png        png     1    1 -> png 1x1: file true same, client true same
palette.png      png    45    0 -> png 45x30: file true same, client true same
palette.png              0    0 -> jpeg 50x50: file true same, client true same
palette.png      png   180  120 -> png 180x120: file true same, client true same
opaque-rgba.png  png    32    0 -> png 32x20: file true same, client true same
opaque-rgba.png  jpg    32    0 -> jpeg 32x20: file true same, client true same
unused-index.png png    15    0 -> png 15x10: file true same, client true same
unused-index.png        15    0 -> jpeg 15x10: file true same, client true same
one-clear.png    png    25    0 -> png 25x25: file true same, client true same
one-clear.png    jpeg   25    0 -> jpeg 25x25: file true same, client true same
opaque.png       png   120    0 -> png 120x80: file true same, client true same
opaque.png               0    0 -> jpeg 50x50: file true same, client true same
strip.jpg        png    10    0 -> png 10x1: file true same, client true same
strip.jpg        jpeg    0    7 -> jpeg 2333x7: file true same, client true same
