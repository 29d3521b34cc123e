<?php
// Cases of the mail group for the differential run: composition only (no
// case delivers mail). Boundaries, the Date header and the Message-ID
// differ from one message to the next in either build; the harness has to
// compare messages with those three masked. The attachments are files
// this file writes, the same on every run.
declare(strict_types=1);

$dir = sys_get_temp_dir() . '/velmar-polyfill-inputs-mail';
@mkdir($dir);
$files = [
    'plain.txt' => "hello\r\n",
    'photo.JPG' => str_repeat("\xff\xd8", 40),
    'x"\\y.txt' => 'quoted',
    "\xb0\xa1\xb3\xaa.hwp" => 'korean name',
    str_repeat("\xb0\xa1", 40) . '.txt' => 'long korean name',
    str_repeat("\xea\xb0\x80", 30) . '.pdf' => 'long utf-8 name',
    'empty' => '',
    'sixty.bin' => str_repeat('x', 45),
    'big.dat' => str_repeat("\x00\x01\x02\xfe", 5000),
];
foreach ($files as $name => $bytes) {
    if (!is_file("$dir/$name")) {
        file_put_contents("$dir/$name", $bytes);
    }
}

$long = str_repeat('Shop ', 300);
$korean = str_repeat("\xc7\xd1\xb1\xdb", 120);
$utf8 = str_repeat("\xed\x95\x9c\xea\xb8\x80", 120);
$cases = ['mailsource_lib' => []];
$add = static function (array $args) use (&$cases): void {
    $cases['mailsource_lib'][] = $args;
};
foreach (['ko', ' KO ', 'Ko', 'en', 'kor', '', 'utf8', 'UTF-8', 'cp949', 'euc-kr'] as $lang) {
    $add([$lang, 's@mail.test', 'a@b.test', 'Hi', 'h']);
}
// Senders and recipients: names, brackets, lists, invalid items, folding.
foreach (['Shop <shop@mail.test>', "  Shop <shop@mail.test>\n", '<shop@mail.test>', 'shop@localhost', '',
          "$long<shop@mail.test>", "\xc7\xd1 <shop@mail.test>", 'a <b> c <shop@mail.test>', "x\n<shop@mail.test>",
          'shop@mail.test>', '<<shop@mail.test>>'] as $sender) {
    $add(['ko', $sender, 'a@b.test', 'S', 'h']);
}
foreach ([' <a@b.test>\rBcc: x@y.test, Desk <c@d.test>', ',,a@b.test,,', 'bad, worse', '', 'Desk <c@d.test>',
          implode(',', array_fill(0, 120, 'Person Name <person@example.test>')),
          implode(',', array_fill(0, 40, "$korean <k@example.test>")),
          implode(', ', array_fill(0, 200, 'a@b.test')), "<a@b.test>, <c@d.test>"] as $to) {
    $add(['ko', 's@mail.test', $to, 'S', 'h']);
}
// Subjects and bodies.
foreach (['', 123, $long, $korean, $utf8, "\xc7\xd1"] as $subject) {
    $add(['ko', 's@mail.test', 'a@b.test', $subject, 'h']);
    $add(['utf-8', 's@mail.test', 'a@b.test', $subject, 'h']);
}
foreach (['', ' <b>x</b> ', '<html><body bgcolor=white>Hi <b>there</b></body></html>', '<BODY>a<body>b</BODY>c',
          'a < b > c <1> </x', str_repeat('<a', 500), '<p>' . $korean . '</p>', "line\r\nbreak &amp; more"] as $html) {
    $add(['ko', 's@mail.test', 'a@b.test', 'S', $html]);
    $add(['ko', 's@mail.test', 'a@b.test', 'S', $html, 'own text']);
}
$add(['en', 's@mail.test', 'a@b.test', 'S', 'h', str_repeat('t', 45)]);
$add(['en', 's@mail.test', 'a@b.test', 'S', 'h', str_repeat('t', 46)]);
// Attachments.
foreach (array_keys($files) as $name) {
    $add(['ko', 's@mail.test', 'a@b.test', 'S', 'h', '', "$dir/$name"]);
    $add(['utf-8', 's@mail.test', 'a@b.test', 'S', 'h', '', "$dir/$name"]);
}
foreach (["$dir/missing.txt", $dir, "$dir/plain.txt\0.jpg", " $dir/plain.txt\n", "$dir/../" . basename($dir) . '/plain.txt'] as $path) {
    $add(['ko', 's@mail.test', 'a@b.test', 'S', 'h', '', $path]);
}
// Argument counts and conversions.
$add(['ko', 's@mail.test', 'a@b.test', 'S']);
$add(['ko', 's@mail.test', 'a@b.test', 'S', 'h', '', '', 'extra']);
$add([null, 's@mail.test', 'a@b.test', 1.5, true]);
$add([[], 's@mail.test', 'a@b.test', 'S', 'h']);
// Deliveries that stop before any connection: no recipients, no sender,
// addresses whose domain is empty (nothing to look up).
$cases['sockmail_lib'] = [];
foreach ([["Subject: x\r\n\r\nFrom: shop@mail.test\r\nTo: a@b.test\r\n"], ["To: a@b.test\r\n\r\nbody\r\n"],
          ["From: shop@mail.test\r\nTo: ,,\r\n\r\n"], ["From: shop@mail.test\r\n\r\n", '', ' ,, '],
          ["From: shop@mail.test\r\n\r\nhi\r\n", '', 'nobody@', 0], ["From: shop@mail.test\r\n\r\nhi\r\n", '', 'nobody@', 1],
          ["From: shop@mail.test\r\n\r\nhi\r\n", '', 'nobody@', 2], ["From: shop@mail.test\r\n\r\nhi\r\n", '', 'nobody@', '1'],
          ["x", 'Shop <shop@mail.test>', 'Desk <nobody@>, b@', 1], ["From: <>\r\n\r\n", '', 'a@'],
          ["From: a\r\n <folded@x>\r\nTo: q@\r\n\r\n", '', '', 1], [12345, '', ','], [], ['a', 'b', 'c', 1, 'e']] as $args) {
    $cases['sockmail_lib'][] = $args;
}
return $cases;
