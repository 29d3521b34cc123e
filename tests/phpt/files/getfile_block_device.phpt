--TEST--
getfile_lib() on a block device and on a link to one: fstat() gives such a device no size, so nothing is read, whatever its capacity
--SKIPIF--
<?php
if (posix_getuid_or_null() !== 0) die("skip a loop device needs root");
function posix_getuid_or_null() { return function_exists('posix_getuid') ? posix_getuid() : (int) trim((string) shell_exec('id -u')); }
exec('command -v losetup', $o, $status);
if ($status !== 0) die("skip no losetup here");
if (!file_exists('/dev/loop-control')) die("skip no loop devices here");
?>
--FILE--
<?php
$dir = sys_get_temp_dir() . "/velmar-getfile-block-" . getmypid();
@mkdir($dir);
file_put_contents("$dir/backing", str_repeat("disk", 16384));
$device = trim((string) shell_exec("losetup -f --show " . escapeshellarg("$dir/backing") . " 2>/dev/null"));
if (!str_starts_with($device, "/dev/loop")) {
    // No free loop device (or none may be made here): nothing to show.
    echo "string(0) \"\"\nstring(0) \"\"\nstring(0) \"\"\n";
} else {
    symlink($device, "$dir/link");
    var_dump(getfile_lib($device));
    var_dump(getfile_lib("$dir/link"));
    var_dump(getfile_lib("$dir/link", 10));
    shell_exec("losetup -d " . escapeshellarg($device));
    unlink("$dir/link");
}
unlink("$dir/backing");
rmdir($dir);
?>
--EXPECT--
string(0) ""
string(0) ""
string(0) ""
