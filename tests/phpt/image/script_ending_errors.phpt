--TEST--
imgresize_lib() fatal errors end the script with their texts; a "gif" type ends it before the output is opened, and no temporary file is left
--EXTENSIONS--
velmar
gd
--FILE--
<?php
require __DIR__ . '/image.inc';
$dir = fixture_dir('fatal');
$tmp = "$dir/tmp";
mkdir($tmp);
imagejpeg(picture(40, 30), "$dir/a.jpg");
imagegif(picture(40, 30), "$dir/a.gif");
file_put_contents("$dir/one", "\xff");
file_put_contents("$dir/two", "\xff\xd8");
file_put_contents("$dir/page.html", "<html><body>not an image</body></html>");
$jpeg_before = md5_file("$dir/a.jpg");

$cases = [
    'missing file' => ["$dir/missing.jpg"],
    'empty source' => [""],
    'one byte' => ["$dir/one"],
    'two bytes' => ["$dir/two"],
    'html page' => ["$dir/page.html", "png", 10],
    'gif source' => ["$dir/a.gif", "jpeg", 10],
    'gif type, source as output' => ["$dir/a.jpg", "GIF", 20, 0, "$dir/a.jpg"],
    'gif type, new output' => ["$dir/a.jpg", "gif", 20, 0, "$dir/new.gif"],
];
foreach ($cases as $label => $args) {
    $code = 'register_shutdown_function(function () { echo "[shutdown]\n"; });'
          . 'var_dump(imgresize_lib(...' . var_export($args, true) . ')); echo "not reached\n";';
    $out = preg_replace('/ in \S+ on line \d+/', '', str_replace($dir, "DIR", run_child($code, $tmp)));
    echo "$label: ", trim(preg_replace('/\s+/', ' ', $out)), "\n";
    echo "  temporary files left: ", count(glob("$tmp/*")), "\n";
}
var_dump(md5_file("$dir/a.jpg") === $jpeg_before, file_exists("$dir/new.gif"));
remove_dir($tmp);
remove_dir($dir);
?>
--EXPECT--
missing file: Fatal error: Can't open DIR/missing.jpg in read mode [shutdown]
  temporary files left: 0
empty source: Fatal error: Can't open in read mode [shutdown]
  temporary files left: 0
one byte: Fatal error: Enable original file is type of GIF,JPG,PNG [shutdown]
  temporary files left: 0
two bytes: Fatal error: Enable original file is type of GIF,JPG,PNG [shutdown]
  temporary files left: 0
html page: Fatal error: Enable original file is type of GIF,JPG,PNG [shutdown]
  temporary files left: 0
gif source: Fatal error: NO support GIF format in gd library [shutdown]
  temporary files left: 0
gif type, source as output: Fatal error: NO support GIF format in gd library [shutdown]
  temporary files left: 0
gif type, new output: Fatal error: NO support GIF format in gd library [shutdown]
  temporary files left: 0
bool(true)
bool(false)
