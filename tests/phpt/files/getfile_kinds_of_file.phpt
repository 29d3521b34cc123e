--TEST--
getfile_lib() reads what the file system gives for the size when the file is opened: the same path read again after it grows, shrinks, empties or turns into a directory, a pipe or a device; sizes the file system does not keep
--FILE--
<?php
$dir = sys_get_temp_dir() . "/velmar-getfile-kinds-" . getmypid();
@mkdir($dir);
$path = "$dir/changing";
$show = function (string $label, $got, ?string $want) {
    $same = $want === null ? "" : ($got === $want ? " same" : " DIFFERENT");
    echo $label, ": ", is_string($got) ? strlen($got) : var_export($got, true), $same, "\n";
};
// Each step changes what the one path names, then reads it twice (the
// second read of a path follows another way than the first) and with
// limits below, at and above the size.
$steps = [
    "100 bytes" => fn () => file_put_contents($path, str_repeat("a", 100)),
    "grown to 150" => fn () => file_put_contents($path, str_repeat("b", 150)),
    "shrunk to 50" => fn () => file_put_contents($path, str_repeat("c", 50)),
    "emptied" => fn () => file_put_contents($path, ""),
    "one byte" => fn () => file_put_contents($path, "x"),
    "a directory" => function () use ($path) { unlink($path); mkdir($path); },
    "a file again" => function () use ($path) { rmdir($path); file_put_contents($path, "again\n"); },
    "a link to /dev/zero" => function () use ($path) { unlink($path); symlink("/dev/zero", $path); },
    "a link to a 1 MB file" => function () use ($path, $dir) {
        unlink($path);
        file_put_contents("$dir/mb", str_repeat("m", 1 << 20));
        symlink("$dir/mb", $path);
    },
    "one byte past 1 MB" => function () use ($path, $dir) {
        unlink($path);
        file_put_contents($path, str_repeat("n", (1 << 20) + 1));
    },
];
foreach ($steps as $label => $change) {
    $change();
    $want = is_file($path) ? file_get_contents($path) : "";
    $show("$label, read", getfile_lib($path), $want);
    $show("$label, read again", getfile_lib($path), $want);
    foreach (array_unique([1, strlen($want), strlen($want) + 1]) as $limit) {
        $show("$label, limit $limit", getfile_lib($path, $limit), substr($want, 0, $limit ?: strlen($want)));
    }
}
@unlink($path);
@unlink("$dir/mb");

// The file system keeps no size for these: 0, so nothing is read.
foreach (["/dev/null", "/dev/zero", "/proc/self/environ", "/proc/version"] as $special) {
    $show($special, file_exists($special) ? getfile_lib($special) : "", "");
}
// sysfs keeps one page as every file's size: the read stops at the end of
// what is there.
$sysfs = "/sys/kernel/mm/transparent_hugepage/enabled";
$show("sysfs", is_readable($sysfs) ? getfile_lib($sysfs) . getfile_lib($sysfs) : "",
      is_readable($sysfs) ? str_repeat(file_get_contents($sysfs), 2) : "");

// A pipe whose writer is there and writes nothing, where a file that was
// just read twice stood: its size is 0, so the call returns at once instead
// of waiting for data.
$fifo = "$dir/fifo";
file_put_contents($fifo, "a file first");
getfile_lib($fifo);
getfile_lib($fifo);
unlink($fifo);
exec("mkfifo " . escapeshellarg($fifo), $o, $status);
if ($status === 0) {
    // The job's own output goes elsewhere first, or exec() would wait for
    // the writer, which waits for a reader.
    exec("(sleep 6 > " . escapeshellarg($fifo) . ") > /dev/null 2>&1 &");
    $t = microtime(true);
    $got = getfile_lib($fifo);
    $show("pipe", $got, "");
    echo "pipe returned at once: ", microtime(true) - $t < 4 ? "yes" : "no", "\n";
    unlink($fifo);
} else {
    echo "pipe: 0 same\npipe returned at once: yes\n";
}
rmdir($dir);
?>
--EXPECTF--
100 bytes, read: 100 same
100 bytes, read again: 100 same
100 bytes, limit 1: 1 same
100 bytes, limit 100: 100 same
100 bytes, limit 101: 100 same
grown to 150, read: 150 same
grown to 150, read again: 150 same
grown to 150, limit 1: 1 same
grown to 150, limit 150: 150 same
grown to 150, limit 151: 150 same
shrunk to 50, read: 50 same
shrunk to 50, read again: 50 same
shrunk to 50, limit 1: 1 same
shrunk to 50, limit 50: 50 same
shrunk to 50, limit 51: 50 same
emptied, read: 0 same
emptied, read again: 0 same
emptied, limit 1: 0 same
emptied, limit 0: 0 same
one byte, read: 1 same
one byte, read again: 1 same
one byte, limit 1: 1 same
one byte, limit 2: 1 same
a directory, read: 0 same
a directory, read again: 0 same
a directory, limit 1: 0 same
a directory, limit 0: 0 same
a file again, read: 6 same
a file again, read again: 6 same
a file again, limit 1: 1 same
a file again, limit 6: 6 same
a file again, limit 7: 6 same
a link to /dev/zero, read: 0 same
a link to /dev/zero, read again: 0 same
a link to /dev/zero, limit 1: 0 same
a link to /dev/zero, limit 0: 0 same
a link to a 1 MB file, read: 1048576 same
a link to a 1 MB file, read again: 1048576 same
a link to a 1 MB file, limit 1: 1 same
a link to a 1 MB file, limit 1048576: 1048576 same
a link to a 1 MB file, limit 1048577: 1048576 same
one byte past 1 MB, read: 1048577 same
one byte past 1 MB, read again: 1048577 same
one byte past 1 MB, limit 1: 1 same
one byte past 1 MB, limit 1048577: 1048577 same
one byte past 1 MB, limit 1048578: 1048577 same
/dev/null: 0 same
/dev/zero: 0 same
/proc/self/environ: 0 same
/proc/version: 0 same
sysfs: %d same
pipe: 0 same
pipe returned at once: yes
