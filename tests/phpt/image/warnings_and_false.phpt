--TEST--
imgresize_lib() warns and returns false for an empty source, a damaged PNG signature, sources the decoder rejects, oversized targets, sources too large for memory_limit, outputs it cannot open and paths it must not use
--EXTENSIONS--
velmar
gd
--FILE--
<?php
require __DIR__ . '/image.inc';
$dir = fixture_dir('warnings');
imagejpeg(picture(40, 30), "$dir/a.jpg");
imagepng(picture(40, 30), "$dir/a.png");
file_put_contents("$dir/empty", "");
file_put_contents("$dir/ascii.png", "\x89PNG\n\x1a\n" . substr(file_get_contents("$dir/a.png"), 8));
file_put_contents("$dir/short.png", "\x89PN");
file_put_contents("$dir/zeros.jpg", "\xff\xd8\xff" . str_repeat("\0", 100));
// A 12-bit frame header: the sides read well, the decoder refuses the data.
$jpeg = file_get_contents("$dir/a.jpg");
$sof = strpos($jpeg, "\xff\xc0");
$jpeg[$sof + 4] = "\x0c";
file_put_contents("$dir/twelve-bit.jpg", $jpeg);
// A PNG whose image data fails its check sum.
$png = file_get_contents("$dir/a.png");
$idat = strpos($png, "IDAT");
$png[$idat + 10] = chr(ord($png[$idat + 10]) ^ 0xff);
file_put_contents("$dir/bad-data.png", $png);
// A small file declaring 30000 x 30000 pixels (3.6 GB decoded).
$ihdr = "IHDR" . pack("NNCCCCC", 30000, 30000, 8, 2, 0, 0, 0);
file_put_contents("$dir/bomb.png", "\x89PNG\r\n\x1a\n" . pack("N", 13) . $ihdr . pack("N", crc32($ihdr)));
mkdir("$dir/sub");
ini_set('memory_limit', '128M');

$cases = [
    'empty file' => ["$dir/empty"],
    'PNG signature with a bare line feed' => ["$dir/ascii.png", "png"],
    'three bytes of a PNG signature' => ["$dir/short.png"],
    'JPEG signature, no frame header' => ["$dir/zeros.jpg"],
    'JPEG the decoder refuses' => ["$dir/twelve-bit.jpg"],
    'PNG the decoder refuses' => ["$dir/bad-data.png", "png"],
    'declared sides beyond memory_limit' => ["$dir/bomb.png", "png", 100],
    'width 16385' => ["$dir/a.jpg", "", 16385],
    'height 20000' => ["$dir/a.jpg", "", 10, 20000],
    'computed width 21845' => ["$dir/a.jpg", "", 0, 16384],
    'the largest integer' => ["$dir/a.jpg", "", PHP_INT_MAX],
    'largest side still taken' => ["$dir/a.jpg", "", 16384, 1, "$dir/out.jpg"],
    'output a directory' => ["$dir/a.jpg", "png", 10, 0, "$dir/sub"],
    'output in a missing directory' => ["$dir/a.jpg", "png", 10, 0, "$dir/none/out.png"],
    'NUL in the source' => ["$dir/a.jpg\0.txt"],
    'NUL in the output' => ["$dir/a.jpg", "", 10, 0, "$dir/out.php\0.jpg"],
];
foreach ($cases as $label => $args) {
    echo "$label: ";
    var_dump(imgresize_lib(...$args));
}
var_dump(file_exists("$dir/out.php"), getimagesize("$dir/out.jpg")[0]);

echo "open_basedir:\n";
copy("$dir/a.jpg", "$dir/sub/a.jpg");
ini_set('open_basedir', "$dir/sub");
var_dump(imgresize_lib("$dir/a.jpg", "", 10, 0, "$dir/sub/out.jpg"), file_exists("$dir/sub/out.jpg"));
var_dump(imgresize_lib("$dir/sub/../a.jpg", "", 10));
var_dump(imgresize_lib("$dir/sub/a.jpg", "", 10, 0, "$dir/out2.jpg"));
var_dump(imgresize_lib("$dir/sub/a.jpg", "", 10, 0, "$dir/sub/out.jpg"), getimagesize("$dir/sub/out.jpg")[3]);

echo "argument counts:\n";
var_dump(imgresize_lib());
var_dump(imgresize_lib("$dir/sub/a.jpg", "", 1, 1, "$dir/sub/out.jpg", 6));
?>
--EXPECTF--
empty file: 
Warning: imgresize_lib(): getimagesize: Read error! in %s on line %d
bool(false)
PNG signature with a bare line feed: 
Warning: imgresize_lib(): PNG file corrupted by ASCII conversion in %s on line %d
bool(false)
three bytes of a PNG signature: 
Warning: imgresize_lib(): PNG file corrupted by ASCII conversion in %s on line %d
bool(false)
JPEG signature, no frame header: 
Warning: imgresize_lib(): Can't decode %s/zeros.jpg as a JPEG image in %s on line %d
bool(false)
JPEG the decoder refuses: 
%A
Warning: imgresize_lib(): Can't decode %s/twelve-bit.jpg as a JPEG image in %s on line %d
bool(false)
PNG the decoder refuses: 
%A
Warning: imgresize_lib(): Can't decode %s/bad-data.png as a PNG image in %s on line %d
bool(false)
declared sides beyond memory_limit: 
Warning: imgresize_lib(): Source image of 30000x30000 pixels resized to 100x100 needs more memory than memory_limit allows in %s on line %d
bool(false)
width 16385: 
Warning: imgresize_lib(): Target size 16385x12288 is beyond the largest side of 16384 pixels in %s on line %d
bool(false)
height 20000: 
Warning: imgresize_lib(): Target size 10x20000 is beyond the largest side of 16384 pixels in %s on line %d
bool(false)
computed width 21845: 
Warning: imgresize_lib(): Target size 21845x16384 is beyond the largest side of 16384 pixels in %s on line %d
bool(false)
the largest integer: 
Warning: imgresize_lib(): Target size 9223372036854775807x6917529027641081855 is beyond the largest side of 16384 pixels in %s on line %d
bool(false)
largest side still taken: bool(true)
output a directory: 
Warning: imgresize_lib(): imgresize_lib: unable to open temporary file in %s on line %d
bool(false)
output in a missing directory: 
Warning: imgresize_lib(): imgresize_lib: unable to open temporary file in %s on line %d
bool(false)
NUL in the source: 
Warning: imgresize_lib(): Path must not contain any null bytes in %s on line %d
bool(false)
NUL in the output: 
Warning: imgresize_lib(): Path must not contain any null bytes in %s on line %d
bool(false)
bool(false)
int(16384)
open_basedir:

Warning: imgresize_lib(): open_basedir restriction in effect. File(%s/a.jpg) is not within the allowed path(s): (%s/sub) in %s on line %d
bool(false)
bool(false)

Warning: imgresize_lib(): open_basedir restriction in effect. File(%s/a.jpg) is not within the allowed path(s): (%s/sub) in %s on line %d
bool(false)

Warning: imgresize_lib(): open_basedir restriction in effect. File(%s/out2.jpg) is not within the allowed path(s): (%s/sub) in %s on line %d
bool(false)
bool(true)
string(21) "width="10" height="7""
argument counts:

Warning: Wrong parameter count for imgresize_lib() in %s on line %d
NULL

Warning: Wrong parameter count for imgresize_lib() in %s on line %d
NULL
--CLEAN--
<?php
require __DIR__ . '/image.inc';
remove_dir(fixture_dir('warnings') . '/sub');
remove_dir(fixture_dir('warnings'));
?>
