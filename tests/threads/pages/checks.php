<?php
require __DIR__ . '/common.php';
// The input checks, and the two that describe the build.
$emails = ["me@example.com", "me@localhost", "a.b-c@x.co.kr", "no at sign", "@example.com", "me@", "me@@example.com", "사용자@example.com", ""];
foreach ($emails as $e) show("is_email_lib($e)", fn() => is_email_lib($e));
$urls = ["http://www.example.com/", "https://example.com/a?b=c", "ftp://x.y", "www.example.com", "javascript:alert(1)", "http://", ""];
foreach ($urls as $u) show("is_url_lib($u)", fn() => is_url_lib($u));
foreach (["abc", "a b", "a<b", "%41", "", "가"] as $s) {
    show("check_uristr_lib($s)", fn() => check_uristr_lib($s));
    show("check_filename_lib($s)", fn() => check_filename_lib($s));
}
foreach (["a..b", "../etc", "a/b", "a\\b", "name.txt"] as $s) show("check_filename_lib($s)", fn() => check_filename_lib($s));
$tables = ["<table><tr><td>x</td></tr></table>", "<table><tr><td>x</td></tr>", "<tr><td></td></tr>",
           "<table><td><tr></tr></td></table>", "no table", "<TABLE><TR><TD>a<table><tr><td>b</td></tr></table></TD></TR></TABLE>", ""];
foreach ($tables as $i => $t) show("check_htmltable_lib($i)", fn() => check_htmltable_lib($t));
show("is_iis_lib()", fn() => is_iis_lib());
show("is_windows_lib()", fn() => is_windows_lib());
show("version_lib()", fn() => version_lib());
show("buildno_lib()", fn() => buildno_lib());
show("is_email_lib()", fn() => is_email_lib());
