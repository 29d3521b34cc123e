--TEST--
Arguments: an exception from converting one stops the call at once: no work, no output, no warning of its own, the script's catch block gets it
--EXTENSIONS--
velmar
gd
--FILE--
<?php
class Broken { function __toString(): string { throw new RuntimeException("no text"); } }

// PHP's conversion warnings become exceptions; any other warning is the
// call's own and is kept to be shown.
$warned = [];
set_error_handler(function (int $level, string $message) use (&$warned): bool {
    if (str_contains($message, 'Array to string conversion') || str_contains($message, 'could not be converted to')) {
        throw new ErrorException($message, 0, $level);
    }
    $warned[] = $message;
    return true;
});

$dir = sys_get_temp_dir() . '/velmar-conversion-' . getmypid();
@mkdir($dir);
$readable = "$dir/readable.txt";
file_put_contents($readable, "contents\n");
$picture = "$dir/picture.png";
$canvas = imagecreatetruecolor(20, 20);
imagepng($canvas, $picture);

// Each call would write, print, end the script or stop it with a fatal error
// if it went on with "" or 0 in place of the argument that threw. $x is the
// argument; $out a file the call must not make. An integer parameter reads
// an array as 1 without a warning, so only objects throw there.
$calls = [
    'putfile_lib text' => [fn ($x, $out) => putfile_lib($out, $x, 1), 'text'],
    'putfile_lib append' => [fn ($x, $out) => putfile_lib($out, "line", $x), 'integer'],
    'getfile_lib limit' => [fn ($x, $out) => getfile_lib($readable, $x), 'integer'],
    'readfile_lib path' => [fn ($x, $out) => readfile_lib($x), 'text'],
    'readfile_lib include path' => [fn ($x, $out) => readfile_lib($readable, $x), 'integer'],
    'pnotice_lib message' => [fn ($x, $out) => pnotice_lib($x), 'text'],
    'perror_lib message' => [fn ($x, $out) => perror_lib($x), 'text'],
    'perror_lib action' => [fn ($x, $out) => perror_lib("stop", 0, $x), 'text'],
    'movepage_lib url' => [fn ($x, $out) => movepage_lib($x), 'text'],
    'movepage_lib delay' => [fn ($x, $out) => movepage_lib("/next", $x), 'integer'],
    'postposition_lib word' => [fn ($x, $out) => postposition_lib($x, "을"), 'text'],
    'mailsource_lib sender' => [fn ($x, $out) => mailsource_lib("ko", $x, "to@example.com", "subject", "<p>body</p>"), 'text'],
    'imgresize_lib output' => [fn ($x, $out) => imgresize_lib($picture, "png", 10, 10, $x), 'text'],
    'imgresize_lib width' => [fn ($x, $out) => imgresize_lib($picture, "png", $x, 10, $out), 'integer'],
    'substr_lib start' => [fn ($x, $out) => substr_lib("가나다", $x), 'integer'],
    'ncrencode_lib text' => [fn ($x, $out) => ncrencode_lib($x), 'text'],
];
$kinds = [
    'object without __toString' => [fn () => new stdClass, ['text', 'integer']],
    'throwing __toString' => [fn () => new Broken, ['text', 'integer']],
    'array, handler throws' => [fn () => ['x'], ['text']],
];

$case = 0;
foreach ($calls as $label => [$call, $type]) {
    foreach ($kinds as $kind => [$make, $types]) {
        if (!in_array($type, $types, true)) {
            continue;
        }
        $out = "$dir/out" . ++$case;
        $warned = [];
        $returned = 'untouched';
        ob_start();
        try {
            $returned = $call($make(), $out);
            $caught = 'nothing thrown';
        } catch (Throwable $e) {
            $caught = get_class($e) . ': ' . $e->getMessage();
        }
        $printed = ob_get_clean();
        $faults = [];
        if ($returned !== 'untouched') $faults[] = 'returned ' . var_export($returned, true);
        if ($printed !== '') $faults[] = 'printed ' . strlen($printed) . ' bytes';
        if (file_exists($out)) $faults[] = 'wrote ' . filesize($out) . ' bytes';
        if ($warned) $faults[] = 'warned ' . implode('; ', $warned);
        echo "$label, $kind: $caught", $faults ? ' -- ' . implode(', ', $faults) : '', "\n";
        @unlink($out);
    }
}
unlink($readable);
unlink($picture);
rmdir($dir);
restore_error_handler();
echo "the script goes on\n";
?>
--EXPECT--
putfile_lib text, object without __toString: Error: Object of class stdClass could not be converted to string
putfile_lib text, throwing __toString: RuntimeException: no text
putfile_lib text, array, handler throws: ErrorException: Array to string conversion
putfile_lib append, object without __toString: ErrorException: Object of class stdClass could not be converted to int
putfile_lib append, throwing __toString: ErrorException: Object of class Broken could not be converted to int
getfile_lib limit, object without __toString: ErrorException: Object of class stdClass could not be converted to int
getfile_lib limit, throwing __toString: ErrorException: Object of class Broken could not be converted to int
readfile_lib path, object without __toString: Error: Object of class stdClass could not be converted to string
readfile_lib path, throwing __toString: RuntimeException: no text
readfile_lib path, array, handler throws: ErrorException: Array to string conversion
readfile_lib include path, object without __toString: ErrorException: Object of class stdClass could not be converted to int
readfile_lib include path, throwing __toString: ErrorException: Object of class Broken could not be converted to int
pnotice_lib message, object without __toString: Error: Object of class stdClass could not be converted to string
pnotice_lib message, throwing __toString: RuntimeException: no text
pnotice_lib message, array, handler throws: ErrorException: Array to string conversion
perror_lib message, object without __toString: Error: Object of class stdClass could not be converted to string
perror_lib message, throwing __toString: RuntimeException: no text
perror_lib message, array, handler throws: ErrorException: Array to string conversion
perror_lib action, object without __toString: Error: Object of class stdClass could not be converted to string
perror_lib action, throwing __toString: RuntimeException: no text
perror_lib action, array, handler throws: ErrorException: Array to string conversion
movepage_lib url, object without __toString: Error: Object of class stdClass could not be converted to string
movepage_lib url, throwing __toString: RuntimeException: no text
movepage_lib url, array, handler throws: ErrorException: Array to string conversion
movepage_lib delay, object without __toString: ErrorException: Object of class stdClass could not be converted to int
movepage_lib delay, throwing __toString: ErrorException: Object of class Broken could not be converted to int
postposition_lib word, object without __toString: Error: Object of class stdClass could not be converted to string
postposition_lib word, throwing __toString: RuntimeException: no text
postposition_lib word, array, handler throws: ErrorException: Array to string conversion
mailsource_lib sender, object without __toString: Error: Object of class stdClass could not be converted to string
mailsource_lib sender, throwing __toString: RuntimeException: no text
mailsource_lib sender, array, handler throws: ErrorException: Array to string conversion
imgresize_lib output, object without __toString: Error: Object of class stdClass could not be converted to string
imgresize_lib output, throwing __toString: RuntimeException: no text
imgresize_lib output, array, handler throws: ErrorException: Array to string conversion
imgresize_lib width, object without __toString: ErrorException: Object of class stdClass could not be converted to int
imgresize_lib width, throwing __toString: ErrorException: Object of class Broken could not be converted to int
substr_lib start, object without __toString: ErrorException: Object of class stdClass could not be converted to int
substr_lib start, throwing __toString: ErrorException: Object of class Broken could not be converted to int
ncrencode_lib text, object without __toString: Error: Object of class stdClass could not be converted to string
ncrencode_lib text, throwing __toString: RuntimeException: no text
ncrencode_lib text, array, handler throws: ErrorException: Array to string conversion
the script goes on
