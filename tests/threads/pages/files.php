<?php
require __DIR__ . '/common.php';
// Paths relative to this script's folder: a thread-safe PHP keeps one
// working directory per request, and the process's own is elsewhere.
chdir(__DIR__);
foreach ([0, 1, 1023, 1024, 1536, 1048576, 1073741823, 1073741824, -5, 1099511627776 * 3, "12abc"] as $n) {
    show("human_fsize_lib($n)", fn() => human_fsize_lib($n));
    show("human_fsize_lib($n, 1)", fn() => human_fsize_lib($n, 1));
}
foreach (["photo.tar.gz", "README", "dir.d/README", "end.", "", ".hidden", "게시판 첨부.hwp"] as $name) {
    show("getfiletype_lib($name)", fn() => getfiletype_lib($name));
}
show("getfile_lib(data/hello.txt)", fn() => getfile_lib("data/hello.txt"));
show("getfile_lib(data/hello.txt, 5)", fn() => getfile_lib("data/hello.txt", 5));
show("getfile_lib(data/hello.txt, -1)", fn() => getfile_lib("data/hello.txt", -1));
show("getfile_lib('')", fn() => getfile_lib(""));
show("getfile_lib(NUL)", fn() => getfile_lib("data/hello.txt\0x"));

$dir = scratch_dir();
$id = basename($dir);
show("putfile_lib(new)", fn() => putfile_lib("$dir/note.txt", "첫 줄 $id\0end"));
show("putfile_lib(append)", fn() => putfile_lib("$dir/note.txt", "둘째 줄", 1));
show("putfile_lib(append 2 overwrites)", fn() => putfile_lib("$dir/other.txt", "x", 2));
show("getfile_lib(written)", fn() => str_replace($id, 'ID', getfile_lib("$dir/note.txt")));
show("putfile_lib('')", fn() => putfile_lib("", "x"));

set_include_path(__DIR__ . '/data/inc:.:' . __DIR__ . '/data');
show("readfile_lib(data/hello.txt)", fn() => readfile_lib(" data/hello.txt\n"));
show("readfile_lib(inc.txt, 1)", fn() => readfile_lib("inc.txt", 1));
show("readfile_lib(hello.txt, 1)", fn() => readfile_lib("hello.txt", 1));
show("readfile_lib(missing.txt)", fn() => readfile_lib("data/missing.txt"));
show("readfile_lib(http)", fn() => readfile_lib("http://127.0.0.80/doc.txt"));
show("readfile_lib(http, no such host)", fn() => readfile_lib("http://no-such-host.invalid/x"));
show("readfile_lib(http, refused)", fn() => readfile_lib("http://127.0.0.81/x"));
show("readfile_lib(http, control byte)", fn() => readfile_lib("http://127.0.0.80/a\x01b"));

foreach (["", "f", "d", "l", "fd", "fl", "dl", "F"] as $kind) {
    show("filelist_lib(data/list, $kind)", function () use ($kind) {
        $names = filelist_lib("data/list", $kind);
        if (is_array($names)) sort($names);
        return $names;
    });
}
foreach (['\.txt$', '^[a-z]+\.', '[[:digit:]]', "[\241-\376]", '(unclosed'] as $pattern) {
    show("filelist_lib(data/list, '', $pattern)", function () use ($pattern) {
        $names = filelist_lib("data/list", "", $pattern);
        if (is_array($names)) sort($names);
        return $names;
    });
}
show("filelist_lib('')", fn() => filelist_lib(""));
