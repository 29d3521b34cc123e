--TEST--
filelist_lib() selectors, links not followed, case-sensitive unanchored POSIX patterns under the C locale, byte ranges
--FILE--
<?php
setlocale(LC_ALL, "C.UTF-8");
$d = sys_get_temp_dir() . "/velmar-list-" . getmypid();
@mkdir("$d/sub", 0777, true);
@mkdir("$d/pics.jpg");
foreach (["a.jpg", "B.JPG", "notes.txt", "\xb0\xa1\xb3\xaa.txt"] as $f) touch("$d/$f");
symlink("$d/a.jpg", "$d/link-to-file");
symlink("$d/sub", "$d/link-to-dir");
symlink("$d/none", "$d/dangling");
posix_mkfifo("$d/fifo", 0600);
function show($r) { if (!is_array($r)) { var_dump($r); return; } sort($r); echo json_encode(array_map("bin2hex_if_needed", $r)), "\n"; }
function bin2hex_if_needed($s) { return preg_match('/^[\x20-\x7e]*$/', $s) ? $s : "hex:" . bin2hex($s); }
foreach ([[], ["f"], ["d"], ["l"], ["fd"], ["fl"], ["dl"], ["F"], ["df"], [""], ["", "jpg"], ["fd", "\\.jpg$"],
          ["", "^[\241-\376]"], ["f", "t.t"], ["", "^sub$"], ["", "(("], ["", ""]] as $args) {
    echo json_encode(array_map("bin2hex_if_needed", $args)), " => ";
    show(filelist_lib($d, ...$args));
}
// Directory order is kept: the result is what readdir gives, minus . and ..
$raw = array_values(array_diff(scandir($d, SCANDIR_SORT_NONE), [".", ".."]));
var_dump(filelist_lib($d) === $raw);
var_dump(filelist_lib(""));
var_dump(filelist_lib());
var_dump(filelist_lib("$d/sub"));
exec("rm -rf " . escapeshellarg($d));
?>
--EXPECTF--
[] => ["B.JPG","a.jpg","dangling","fifo","link-to-dir","link-to-file","notes.txt","pics.jpg","sub","hex:b0a1b3aa2e747874"]
["f"] => ["B.JPG","a.jpg","notes.txt","hex:b0a1b3aa2e747874"]
["d"] => ["pics.jpg","sub"]
["l"] => ["dangling","link-to-dir","link-to-file"]
["fd"] => ["B.JPG","a.jpg","notes.txt","pics.jpg","sub","hex:b0a1b3aa2e747874"]
["fl"] => ["B.JPG","a.jpg","dangling","link-to-dir","link-to-file","notes.txt","hex:b0a1b3aa2e747874"]
["dl"] => ["dangling","link-to-dir","link-to-file","pics.jpg","sub"]
["F"] => ["B.JPG","a.jpg","dangling","fifo","link-to-dir","link-to-file","notes.txt","pics.jpg","sub","hex:b0a1b3aa2e747874"]
["df"] => ["B.JPG","a.jpg","dangling","fifo","link-to-dir","link-to-file","notes.txt","pics.jpg","sub","hex:b0a1b3aa2e747874"]
[""] => ["B.JPG","a.jpg","dangling","fifo","link-to-dir","link-to-file","notes.txt","pics.jpg","sub","hex:b0a1b3aa2e747874"]
["","jpg"] => ["a.jpg","pics.jpg"]
["fd","\\.jpg$"] => ["a.jpg","pics.jpg"]
["","hex:5e5ba12dfe5d"] => ["hex:b0a1b3aa2e747874"]
["f","t.t"] => ["notes.txt","hex:b0a1b3aa2e747874"]
["","^sub$"] => ["sub"]
["","(("] => 
Warning: filelist_lib(): Problem REGEX compile in PHP in %s on line %d
bool(false)
["",""] => ["B.JPG","a.jpg","dangling","fifo","link-to-dir","link-to-file","notes.txt","pics.jpg","sub","hex:b0a1b3aa2e747874"]
bool(true)
bool(false)

Warning: Wrong parameter count for filelist_lib() in %s on line %d
NULL
array(0) {
}
