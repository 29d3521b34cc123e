<?php
// Cases of the image group for the differential run. The sources are made
// here with gd, the same on every run; most cases print the resized image
// (to the client), so that its bytes are compared, and a few write a file.
declare(strict_types=1);

$dir = sys_get_temp_dir() . '/velmar-polyfill-inputs-image';
@mkdir($dir);
$picture = static function (int $w, int $h, bool $alpha): GdImage {
    $im = imagecreatetruecolor($w, $h);
    if ($alpha) {
        imagealphablending($im, false);
        imagesavealpha($im, true);
    }
    for ($y = 0; $y < $h; $y++) {
        for ($x = 0; $x < $w; $x++) {
            $a = $alpha ? intdiv($x * 127, max(1, $w - 1)) : 0;
            imagesetpixel($im, $x, $y, imagecolorallocatealpha($im, ($x * 7 + $y) % 256, ($y * 5) % 256, ($x ^ $y) % 256, $a));
        }
    }
    return $im;
};
if (!is_file("$dir/bomb.png") && function_exists('imagecreatetruecolor')) {
    imagejpeg($picture(40, 30, false), "$dir/a.jpg");
    imagepng($picture(40, 30, false), "$dir/a.png");
    imagepng($picture(33, 17, true), "$dir/alpha.png");
    $pal = imagecreate(20, 10);
    imagecolorallocate($pal, 255, 255, 255);
    $red = imagecolorallocate($pal, 255, 0, 0);
    imagefilledrectangle($pal, 5, 2, 14, 7, $red);
    imagecolortransparent($pal, 0);
    imagepng($pal, "$dir/palette.png");
    $unused = imagecreate(20, 10);
    imagecolorallocate($unused, 0, 0, 255);
    imagecolortransparent($unused, imagecolorallocate($unused, 1, 2, 3));
    imagepng($unused, "$dir/unused-transparent.png");
    imagegif($picture(8, 8, false), "$dir/a.gif");
    file_put_contents("$dir/empty", '');
    file_put_contents("$dir/ascii.png", "\x89PNG\n\x1a\n" . substr(file_get_contents("$dir/a.png"), 8));
    file_put_contents("$dir/short.png", "\x89PN");
    file_put_contents("$dir/zeros.jpg", "\xff\xd8\xff" . str_repeat("\0", 100));
    file_put_contents("$dir/page.html", '<html>');
    $jpeg = file_get_contents("$dir/a.jpg");
    $jpeg[strpos($jpeg, "\xff\xc0") + 4] = "\x0c";
    file_put_contents("$dir/twelve-bit.jpg", $jpeg);
    $png = file_get_contents("$dir/a.png");
    $png[strpos($png, 'IDAT') + 10] = chr(ord($png[strpos($png, 'IDAT') + 10]) ^ 0xff);
    file_put_contents("$dir/bad-data.png", $png);
    file_put_contents("$dir/truncated.jpg", substr(file_get_contents("$dir/a.jpg"), 0, 300));
    $ihdr = 'IHDR' . pack('NNCCCCC', 30000, 30000, 8, 2, 0, 0, 0);
    file_put_contents("$dir/bomb.png", "\x89PNG\r\n\x1a\n" . pack('N', 13) . $ihdr . pack('N', crc32($ihdr)));
}
@mkdir("$dir/out");

$cases = ['imgresize_lib' => []];
foreach (['a.jpg', 'a.png', 'alpha.png', 'palette.png', 'unused-transparent.png'] as $source) {
    foreach (['jpeg', 'png', 'PNG', '', 'bmp'] as $type) {
        foreach ([[0, 0], [10, 0], [0, 10], [7, 3], [1, 1], [-5, 0], [80, 0]] as [$w, $h]) {
            $cases['imgresize_lib'][] = ["$dir/$source", $type, $w, $h];
        }
    }
    $cases['imgresize_lib'][] = ["$dir/$source", 'png', 12, 0, "$dir/out/$source.png"];
    $cases['imgresize_lib'][] = ["$dir/$source", 'jpeg', 12, 0, "$dir/out/$source.jpg"];
}
foreach (['empty', 'ascii.png', 'short.png', 'zeros.jpg', 'page.html', 'twelve-bit.jpg', 'bad-data.png', 'truncated.jpg',
          'a.gif', 'missing.jpg', 'out', "a.jpg\0.txt"] as $source) {
    $cases['imgresize_lib'][] = ["$dir/$source", 'jpeg', 10];
}
foreach ([['bomb.png', 'png', 100], ['a.jpg', '', 16385], ['a.jpg', '', 10, 20000], ['a.jpg', '', 0, 16384],
          ['a.jpg', '', PHP_INT_MAX], ['a.jpg', '', 1, PHP_INT_MAX], ['a.jpg', 'gif', 10], ['a.jpg', 'GIF', 10, 0, "$dir/out/x.gif"],
          ['a.jpg', 'png', 10, 0, "$dir/out"], ['a.jpg', 'png', 10, 0, "$dir/none/out.png"],
          ['a.jpg', '', 10, 0, "$dir/out/x.php\0.jpg"], ['a.jpg', '10', '10', '10'], ['a.jpg', null, null, null]] as $args) {
    $args[0] = "$dir/$args[0]";
    $cases['imgresize_lib'][] = $args;
}
$cases['imgresize_lib'][] = [''];
$cases['imgresize_lib'][] = [];
$cases['imgresize_lib'][] = ["$dir/a.jpg", '', 1, 1, "$dir/out/x.jpg", 6];
$cases['imgresize_lib'][] = ["http://127.0.0.1/\r\n"];
$cases['imgresize_lib'][] = ['http://no-such-host.invalid/a.jpg'];
return $cases;
