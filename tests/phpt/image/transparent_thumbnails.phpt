--TEST--
imgresize_lib() keeps a PNG's alpha and its transparent index in a PNG thumbnail and lays them on white in a JPEG one, never on black
--EXTENSIONS--
velmar
gd
--FILE--
<?php
require __DIR__ . '/image.inc';
$dir = fixture_dir('transparent');

// Alpha running from opaque at the left to clear at the right, in orange.
$im = imagecreatetruecolor(80, 40);
imagealphablending($im, false);
imagesavealpha($im, true);
for ($x = 0; $x < 80; $x++) imagefilledrectangle($im, $x, 0, $x, 39, imagecolorallocatealpha($im, 240, 120, 0, intdiv($x * 127, 79)));
imagepng($im, "$dir/gradient.png");
// A palette picture: its left half the transparent index, its right half blue.
$im = imagecreate(40, 20);
$clear = imagecolorallocate($im, 0, 255, 0);
$blue = imagecolorallocate($im, 0, 0, 255);
imagecolortransparent($im, $clear);
imagefilledrectangle($im, 0, 0, 19, 19, $clear);
imagefilledrectangle($im, 20, 0, 39, 19, $blue);
imagepng($im, "$dir/palette.png");

function pixel(string $file, int $x, int $y): string
{
    $im = imagecreatefromstring(file_get_contents($file));
    $c = imagecolorsforindex($im, imagecolorat($im, $x, $y));
    return sprintf("%3d,%3d,%3d alpha %3d", $c['red'], $c['green'], $c['blue'], $c['alpha']);
}

// JPEG's quantisation moves colours a little: the nearest of a few names.
function colour_name(string $file, int $x, int $y): string
{
    $im = imagecreatefromstring(file_get_contents($file));
    $c = imagecolorsforindex($im, imagecolorat($im, $x, $y));
    $names = ['black' => [0, 0, 0], 'white' => [255, 255, 255], 'orange' => [240, 120, 0], 'blue' => [0, 0, 255]];
    $best = '';
    $least = PHP_INT_MAX;
    foreach ($names as $name => [$r, $g, $b]) {
        $d = ($c['red'] - $r) ** 2 + ($c['green'] - $g) ** 2 + ($c['blue'] - $b) ** 2;
        if ($d < $least) [$best, $least] = [$name, $d];
    }
    return $least < 30 * 30 ? $best : sprintf("%d,%d,%d (no near colour)", $c['red'], $c['green'], $c['blue']);
}

$cases = [
    // file, type, width, the points to read (in the thumbnail)
    ['gradient.png', 'png', 40, [[0, 10], [20, 10], [39, 10]]],
    ['gradient.png', 'jpeg', 40, [[0, 10], [39, 10]]],
    ['palette.png', 'png', 20, [[2, 5], [17, 5]]],
    ['palette.png', 'jpeg', 20, [[2, 5], [17, 5]]],
];
foreach ($cases as [$file, $type, $w, $points]) {
    var_dump(imgresize_lib("$dir/$file", $type, $w, 0, "$dir/out"));
    $info = getimagesize("$dir/out");
    echo "$file to $type: ", image_type_to_extension($info[2], false), " $info[0]x$info[1]\n";
    foreach ($points as [$x, $y]) {
        echo "  ($x,$y) ", $type === 'jpeg' ? colour_name("$dir/out", $x, $y) : pixel("$dir/out", $x, $y), "\n";
    }
}
remove_dir($dir);
?>
--EXPECT--
bool(true)
gradient.png to png: png 40x20
  (0,10) 240,120,  0 alpha   1
  (20,10) 240,120,  0 alpha  65
  (39,10) 240,120,  0 alpha 126
bool(true)
gradient.png to jpeg: jpeg 40x20
  (0,10) orange
  (39,10) white
bool(true)
palette.png to png: png 20x10
  (2,5)   0,  0,  0 alpha 127
  (17,5)   0,  0,255 alpha   0
bool(true)
palette.png to jpeg: jpeg 20x10
  (2,5) white
  (17,5) blue
