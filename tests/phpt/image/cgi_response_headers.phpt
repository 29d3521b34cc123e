--TEST--
imgresize_lib() under php-cgi: the three headers in order with their exact texts and length, then the image PHP's gd functions give
--EXTENSIONS--
velmar
gd
--SKIPIF--
<?php if (!is_executable(getenv('TEST_PHP_CGI_EXECUTABLE') ?: '/usr/bin/php-cgi')) die('skip php-cgi not found'); ?>
--FILE--
<?php
require __DIR__ . '/image.inc';
$dir = fixture_dir('cgi');
$tmp = "$dir/tmp";
@mkdir($tmp);
imagejpeg(picture(300, 200), "$dir/a.jpg");
imagepng(picture(120, 160, true), "$dir/a.png");
$cgi = getenv('TEST_PHP_CGI_EXECUTABLE') ?: '/usr/bin/php-cgi';

foreach ([["$dir/a.jpg"], ["$dir/a.png", "PNG", 0, 90], ["$dir/a.jpg", "png", 30, 30, ""],
          ["$dir/a.png", "jpg", 64]] as $args) {
    $raw = run_child('imgresize_lib(...' . var_export($args, true) . ');', $tmp, $cgi);
    [$head, $body] = explode("\r\n\r\n", $raw, 2) + [1 => ''];
    $lines = array_values(array_filter(explode("\r\n", $head), fn($l) => !str_starts_with($l, 'X-Powered-By:')));
    $expected = gd_job($args[0], $args[1] ?? '', $args[2] ?? 0, $args[3] ?? 0);
    echo implode(" | ", $lines), "\n";
    echo "  length matches the body: ", var_export($lines[2] === 'Content-Length: ' . strlen($body), true),
         "; the body is gd's: ", var_export($body === $expected, true),
         "; temporary files left: ", count(glob("$tmp/*")), "\n";
}
remove_dir($tmp);
remove_dir($dir);
?>
--EXPECTF--
Content-type: image/jpeg | Content-Disposition: inline; filename=resize_img.jpg | Content-Length: %d
  length matches the body: true; the body is gd's: true; temporary files left: 0
Content-type: image/png | Content-Disposition: inline; filename=resize_img.png | Content-Length: %d
  length matches the body: true; the body is gd's: true; temporary files left: 0
Content-type: image/png | Content-Disposition: inline; filename=resize_img.png | Content-Length: %d
  length matches the body: true; the body is gd's: true; temporary files left: 0
Content-type: image/jpeg | Content-Disposition: inline; filename=resize_img.jpg | Content-Length: %d
  length matches the body: true; the body is gd's: true; temporary files left: 0
