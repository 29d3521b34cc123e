--TEST--
imgresize_lib() raises libgd's messages as its own warnings, with PHP's gd extension loaded before it, after it or not at all; gd's own functions keep theirs
--EXTENSIONS--
velmar
gd
--FILE--
<?php
require __DIR__ . '/image.inc';
$dir = fixture_dir('messages');
imagejpeg(picture(40, 30), "$dir/a.jpg");
imagepng(picture(40, 30), "$dir/a.png");
// A 12-bit frame header: the sides read well, libjpeg refuses the data.
$jpeg = file_get_contents("$dir/a.jpg");
$jpeg[strpos($jpeg, "\xff\xc0") + 4] = "\x0c";
file_put_contents("$dir/12.jpg", $jpeg);
// Image data that fails its check sum: libpng's complaint.
$png = file_get_contents("$dir/a.png");
$idat = strpos($png, "IDAT");
$png[$idat + 10] = chr(ord($png[$idat + 10]) ^ 0xff);
file_put_contents("$dir/bad-data.png", $png);

$gd_calls = <<<PHP
var_dump(imagecreatefromjpeg("$dir/12.jpg"));
var_dump(imagecreatefrompng("$dir/bad-data.png"));
PHP;
file_put_contents("$dir/child.php", <<<PHP
<?php
if (function_exists('imagecreatefromjpeg')) { echo "gd before:\n"; $gd_calls }
if (function_exists('imgresize_lib')) {
    echo "ours:\n";
    var_dump(imgresize_lib("$dir/12.jpg", "", 10, 0, "$dir/out.jpg"));
    var_dump(imgresize_lib("$dir/bad-data.png", "png", 10, 0, "$dir/out.png"));
    var_dump(imgresize_lib("$dir/a.png", "png", 10, 0, "$dir/out.png"));
}
if (function_exists('imagecreatefromjpeg')) { echo "gd after:\n"; $gd_calls }
PHP);

// Standard output and standard error apart: a message must not reach the
// process's error stream (a php-fpm log) instead of the page.
function run_with(array $extensions, string $script): array
{
    $cmd = [PHP_BINARY, '-n'];
    foreach ($extensions as $e) array_push($cmd, '-d', 'extension=' . ($e === 'velmar' ? velmar_module() : $e));
    array_push($cmd, '-d', 'display_errors=1', '-d', 'html_errors=0', '-d', 'log_errors=0', $script);
    $p = proc_open($cmd, [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes,
                   null, ['PATH' => '/usr/bin:/bin']);
    $out = stream_get_contents($pipes[1]);
    $err = stream_get_contents($pipes[2]);
    proc_close($p);
    // The folder and the line numbers vary; the messages are what is compared.
    $out = preg_replace('/ on line \d+/', ' on line N', str_replace(dirname($script), 'DIR', $out));
    return [$out, $err];
}

[$gd_only] = run_with(['gd'], "$dir/child.php");
if (strpos($gd_only, "gd after:\n") === false) exit("gd alone did not run:\n$gd_only");
$gd_part = substr($gd_only, strpos($gd_only, "gd after:\n") + strlen("gd after:\n"));
foreach (['velmar alone' => ['velmar'], 'velmar, then gd' => ['velmar', 'gd'], 'gd, then velmar' => ['gd', 'velmar']] as $label => $ext) {
    [$out, $err] = run_with($ext, "$dir/child.php");
    echo "== $label\n";
    if (in_array('gd', $ext)) {
        // gd's functions say what they say without this module, before its first call and after.
        foreach (['gd before:', 'gd after:'] as $mark) {
            $at = strpos($out, "$mark\n") + strlen("$mark\n");
            $end = $mark === 'gd before:' ? strpos($out, "ours:\n") : strlen($out);
            echo "$mark ", substr($out, $at, $end - $at) === $gd_part ? "as without velmar" : "CHANGED:\n" . substr($out, $at, $end - $at), "\n";
        }
        $out = substr($out, strpos($out, "ours:\n"), strpos($out, "gd after:\n") - strpos($out, "ours:\n"));
    }
    echo $out, "standard error: ", $err === '' ? "nothing" : $err, "\n";
}
echo "== gd alone, its own functions\n", $gd_part;
remove_dir($dir);
?>
--EXPECTF--
== velmar alone
ours:

Warning: imgresize_lib(): gd-jpeg: JPEG library reports unrecoverable error: Unsupported JPEG data precision 12 in DIR/child.php on line N

Warning: imgresize_lib(): Can't decode DIR/12.jpg as a JPEG image in DIR/child.php on line N
bool(false)

Warning: imgresize_lib(): gd-png: fatal libpng error: %s in DIR/child.php on line N

Warning: imgresize_lib(): gd-png error: setjmp returns error condition 3 in DIR/child.php on line N

Warning: imgresize_lib(): Can't decode DIR/bad-data.png as a PNG image in DIR/child.php on line N
bool(false)
bool(true)
standard error: nothing
== velmar, then gd
gd before: as without velmar
gd after: as without velmar
ours:

Warning: imgresize_lib(): gd-jpeg: JPEG library reports unrecoverable error: Unsupported JPEG data precision 12 in DIR/child.php on line N

Warning: imgresize_lib(): Can't decode DIR/12.jpg as a JPEG image in DIR/child.php on line N
bool(false)

Warning: imgresize_lib(): gd-png: fatal libpng error: %s in DIR/child.php on line N

Warning: imgresize_lib(): gd-png error: setjmp returns error condition 3 in DIR/child.php on line N

Warning: imgresize_lib(): Can't decode DIR/bad-data.png as a PNG image in DIR/child.php on line N
bool(false)
bool(true)
standard error: nothing
== gd, then velmar
gd before: as without velmar
gd after: as without velmar
ours:

Warning: imgresize_lib(): gd-jpeg: JPEG library reports unrecoverable error: Unsupported JPEG data precision 12 in DIR/child.php on line N

Warning: imgresize_lib(): Can't decode DIR/12.jpg as a JPEG image in DIR/child.php on line N
bool(false)

Warning: imgresize_lib(): gd-png: fatal libpng error: %s in DIR/child.php on line N

Warning: imgresize_lib(): gd-png error: setjmp returns error condition 3 in DIR/child.php on line N

Warning: imgresize_lib(): Can't decode DIR/bad-data.png as a PNG image in DIR/child.php on line N
bool(false)
bool(true)
standard error: nothing
== gd alone, its own functions

Warning: imagecreatefromjpeg(): gd-jpeg: JPEG library reports unrecoverable error: Unsupported JPEG data precision 12 in DIR/child.php on line N

Warning: imagecreatefromjpeg(): "DIR/12.jpg" is not a valid JPEG file in DIR/child.php on line N
bool(false)

Warning: imagecreatefrompng(): gd-png: fatal libpng error: %s
 in DIR/child.php on line N

Warning: imagecreatefrompng(): gd-png error: setjmp returns error condition 3
 in DIR/child.php on line N

Warning: imagecreatefrompng(): "DIR/bad-data.png" is not a valid PNG file in DIR/child.php on line N
bool(false)
