--TEST--
mailsource_lib: an ASCII attachment name stays quoted as it was; an 8-bit one goes out as RFC 2047 words in name= and RFC 2231 pieces in filename*=, in EUC-KR and UTF-8 mail, with no 8-bit byte in any header line
--EXTENSIONS--
velmar
--FILE--
<?php
$dir = sys_get_temp_dir() . '/velmar-names-' . getmypid();
@mkdir($dir);
function attachment_header(string $message): string {
    $at = strrpos($message, "\r\nContent-Type: ", -1);
    return substr($message, $at + 2, strpos($message, "\r\n\r\n", $at) - $at - 2);
}
function header_lines(string $message): array {
    // Every header line of the message and of its parts.
    $lines = [];
    foreach (preg_split('/\r\n\r\n/', $message) as $block) {
        foreach (explode("\r\n", $block) as $line) {
            if (preg_match('/^([A-Za-z-]+:| )/', $line)) $lines[] = $line;
        }
    }
    return $lines;
}
$cases = [
    ['ko', 'order.pdf'],
    ['ko', "a\"b.txt"],
    ['ko', "\xc1\xd6\xb9\xae\xbc\xad.pdf"],                                   // 주문서.pdf
    ['ko', str_repeat("\xc1\xd6\xb9\xae\xbc\xad ", 8) . '.pdf'],
    ['utf-8', str_repeat("\xeb\x98\xa0\xed\x96\x8f", 9) . '.txt'],          // 똠햏 ...
    ['UTF8', "\xed\x95\x9c.png"],
];
foreach ($cases as [$lang, $name]) {
    file_put_contents("$dir/$name", 'x');
    $m = mailsource_lib($lang, 'shop@mail.test', 'a@b.test', 'S', '<p>h</p>', '', "$dir/$name");
    echo "== $lang ", bin2hex($name), "\n", attachment_header($m), "\n";
    $long = max(array_map('strlen', header_lines($m)));
    $eight = preg_match('/[\x80-\xff]/', implode('', header_lines($m)));
    echo "longest header line ", $long <= 78 ? "<= 78" : $long, ", 8-bit bytes in headers: ", $eight, "\n";
    unlink("$dir/$name");
}
rmdir($dir);
?>
--EXPECT--
== ko 6f726465722e706466
Content-Type: application/pdf; name="order.pdf"
Content-Transfer-Encoding: base64
Content-Disposition: inline; filename="order.pdf"
longest header line <= 78, 8-bit bytes in headers: 0
== ko 6122622e747874
Content-Type: text/plain; name="a_b.txt"
Content-Transfer-Encoding: base64
Content-Disposition: inline; filename="a_b.txt"
longest header line <= 78, 8-bit bytes in headers: 0
== ko c1d6b9aebcad2e706466
Content-Type: application/pdf; name="=?EUC-KR?B?wda5rrytLnBkZg==?="
Content-Transfer-Encoding: base64
Content-Disposition: inline; filename*=EUC-KR''%C1%D6%B9%AE%BC%AD.pdf
longest header line <= 78, 8-bit bytes in headers: 0
== ko c1d6b9aebcad20c1d6b9aebcad20c1d6b9aebcad20c1d6b9aebcad20c1d6b9aebcad20c1d6b9aebcad20c1d6b9aebcad20c1d6b9aebcad202e706466
Content-Type: application/pdf;
 name="=?EUC-KR?B?wda5rrytIMHWua68rSDB1rmuvK0gwda5rrytIMHWua68rSDB1rmu?=
 =?EUC-KR?B?vK0gwda5rrytIMHWua68rSAucGRm?="
Content-Transfer-Encoding: base64
Content-Disposition: inline;
 filename*0*=EUC-KR''%C1%D6%B9%AE%BC%AD%20%C1%D6%B9%AE%BC%AD%20%C1%D6%B9%AE;
 filename*1*=%BC%AD%20%C1%D6%B9%AE%BC%AD%20%C1%D6%B9%AE%BC%AD%20%C1%D6%B9%AE;
 filename*2*=%BC%AD%20%C1%D6%B9%AE%BC%AD%20%C1%D6%B9%AE%BC%AD%20.pdf
longest header line <= 78, 8-bit bytes in headers: 0
== utf-8 eb98a0ed968feb98a0ed968feb98a0ed968feb98a0ed968feb98a0ed968feb98a0ed968feb98a0ed968feb98a0ed968feb98a0ed968f2e747874
Content-Type: text/plain;
 name="=?UTF-8?B?65ig7ZaP65ig7ZaP65ig7ZaP65ig7ZaP65ig7ZaP65ig7ZaP65ig7ZaP?=
 =?UTF-8?B?65ig7ZaP65ig7ZaPLnR4dA==?="
Content-Transfer-Encoding: base64
Content-Disposition: inline;
 filename*0*=UTF-8''%EB%98%A0%ED%96%8F%EB%98%A0%ED%96%8F%EB%98%A0%ED%96%8F;
 filename*1*=%EB%98%A0%ED%96%8F%EB%98%A0%ED%96%8F%EB%98%A0%ED%96%8F%EB%98%A0;
 filename*2*=%ED%96%8F%EB%98%A0%ED%96%8F%EB%98%A0%ED%96%8F.txt
longest header line <= 78, 8-bit bytes in headers: 0
== UTF8 ed959c2e706e67
Content-Type: image/png; name="=?UTF-8?B?7ZWcLnBuZw==?="
Content-Transfer-Encoding: base64
Content-Disposition: inline; filename*=UTF-8''%ED%95%9C.png
longest header line <= 78, 8-bit bytes in headers: 0
