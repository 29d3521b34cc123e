--TEST--
mailsource_lib: the charset label, trimmed arguments, no header injection through the first recipient, ids and boundaries that differ, attachment paths against the working directory
--EXTENSIONS--
velmar
--ENV--
TZ=Asia/Seoul
--FILE--
<?php
function header_of(string $message, string $name): string {
    preg_match('/^' . preg_quote($name, '/') . ': (.*?)\r\n(?! )/ms', $message, $m);
    return $m[1] ?? '(none)';
}

foreach (['ko', ' KO ', 'Ko', 'en', 'kor', ''] as $lang) {
    $m = mailsource_lib($lang, 's@mail.test', 'a@b.test', 'Hi', 'h');
    printf("%-6s %s\n", var_export($lang, true), header_of($m, 'Subject'));
}

$m = mailsource_lib('en', "  Shop <shop@mail.test>\n", " <a@b.test>\rBcc: x@y.test, Desk <c@d.test>", 123, " <b>x</b> ");
echo 'From: ', header_of($m, 'From'), "\n";
echo 'To: ', header_of($m, 'To'), "\n";
echo 'Bcc anywhere: ', var_export(stripos($m, 'bcc') !== false, true), "\n";
echo 'bare CR: ', var_export(preg_match('/\r(?!\n)/', $m) === 1, true), "\n";
echo 'Subject: ', header_of($m, 'Subject'), ' = ', base64_decode(substr(header_of($m, 'Subject'), 12, -2)), "\n";
echo 'Date: ', preg_match('/^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d \+0900$/',
                         header_of($m, 'Date')), "\n";

// Two messages in one second: different ids of the same form, different boundaries.
$ids = [];
$boundaries = [];
for ($i = 0; $i < 50; $i++) {
    $m = mailsource_lib('en', 'Shop <shop@mail.test>', 'a@b.test', 'S', 'h');
    $ids[] = header_of($m, 'Message-ID');
    preg_match('/boundary="([^"]+)"/', $m, $b);
    $boundaries[] = $b[1];
}
echo 'ids: ', count(array_unique($ids)), ' of ', count($ids), ', form ',
     preg_match('/^<\d{14}\d+@shop>$/', $ids[0]), "\n";
echo 'boundaries: ', count(array_unique($boundaries)), ' of ', count($boundaries), "\n";

$dir = sys_get_temp_dir() . '/velmar-headers-' . getmypid();
@mkdir($dir);
chdir($dir);
file_put_contents("$dir/x\"\\y.txt", "quoted");
file_put_contents("$dir/photo.JPG", "jpeg");
$m = mailsource_lib('en', 's@mail.test', 'a@b.test', 'S', 'h', '', 'x"\\y.txt');
preg_match_all('/boundary="([^"]+)"/', $m, $b);
echo 'two boundaries differ: ', var_export($b[1][0] !== $b[1][1], true), "\n";
echo preg_replace('/\r\n/', "|", substr($m, strpos($m, 'Content-Type: text/plain; name'), 160)), "\n";
$m = mailsource_lib('en', 's@mail.test', 'a@b.test', 'S', 'h', '', "  ./photo.JPG\n");
echo substr($m, strpos($m, 'Content-Type: application'), 56), "\n";
unlink("$dir/x\"\\y.txt");
unlink("$dir/photo.JPG");
chdir('/');
rmdir($dir);
?>
--EXPECT--
'ko'   =?EUC-KR?B?SGk=?=
' KO ' =?EUC-KR?B?SGk=?=
'Ko'   =?EUC-KR?B?SGk=?=
'en'   =?US-ASCII?B?SGk=?=
'kor'  =?US-ASCII?B?SGk=?=
''     =?US-ASCII?B?SGk=?=
From: =?US-ASCII?B?U2hvcA==?= <shop@mail.test>
To: <a@b.test>, =?US-ASCII?B?RGVzaw==?= <c@d.test>
Bcc anywhere: false
bare CR: false
Subject: =?US-ASCII?B?MTIz?= = 123
Date: 1
ids: 50 of 50, form 1
boundaries: 50 of 50
two boundaries differ: true
Content-Type: text/plain; name="x__y.txt"|Content-Transfer-Encoding: base64|Content-Disposition: inline; filename="x__y.txt"||cXVvdGVk||----=_NextPart_000
Content-Type: application/octet-stream; name="photo.JPG"
