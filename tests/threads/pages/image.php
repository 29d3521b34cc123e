<?php
require __DIR__ . '/common.php';
// Resized copies written to files of this request's own; what is printed is
// their size and digest, so two requests that resize alike print alike.
chdir(__DIR__);
$dir = scratch_dir();
$jobs = [["data/photo.jpg", "jpeg", 120, 0], ["data/photo.png", "png", 0, 40], ["data/photo.jpg", "PNG", 33, 77],
         ["data/photo.png", "jpg", 0, 0], ["data/photo.jpg", "gif-not", 1, 1]];
$case = (int)($_GET['case'] ?? 0);
foreach ($jobs as $i => [$src, $type, $w, $h]) {
    if ($i % 2 !== $case % 2 && $i !== 0) continue;
    $out = "$dir/out$i";
    show("imgresize_lib($src, $type, $w, $h)", fn() => imgresize_lib($src, $type, $w, $h, $out));
    if (is_file($out)) {
        echo "  ", implode("x", array_slice(getimagesize($out), 0, 2)), " ", filesize($out), " bytes, md5 ", md5_file($out), "\n";
    }
}
show("imgresize_lib(empty file)", fn() => imgresize_lib("data/empty.jpg", "jpeg", 10, 10, "$dir/e"));
show("imgresize_lib(too wide)", fn() => imgresize_lib("data/photo.jpg", "jpeg", 20000, 10, "$dir/w"));
show("imgresize_lib(http)", fn() => imgresize_lib("http://127.0.0.80/photo.png", "png", 16, 16, "$dir/h"));
if (is_file("$dir/h")) echo "  md5 ", md5_file("$dir/h"), "\n";
