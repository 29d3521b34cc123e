<?php
require __DIR__ . '/common.php';
// Notices (the script goes on) and automatic links.
show("pnotice_lib(text)", fn() => pnotice_lib("저장했습니다.\n두 줄"));
show("pnotice_lib(alert)", fn() => pnotice_lib("Saved </script><b>\"x\"</b>", 1));
$posts = [
    "See http://www.example.com/, or write to me@example.com.",
    "<a href=http://x.example/>x</a> and <img src=\"http://img.example/a.gif\">",
    "download ftp://files.example/pub/a.zip now; telnet://bbs.example mms://m.example/s",
    "?url=http://not.linked/ news://news.example/group <embed src=a.swf> velmar_no_action",
    str_repeat("http://example.com/" . str_repeat("a", 40) . " ", 30),
    "한글 사이에 http://한글.example/경로 주소",
];
foreach ($posts as $i => $p) show("autolink_lib($i)", fn() => autolink_lib($p));
show("autolink_lib()", fn() => autolink_lib());
