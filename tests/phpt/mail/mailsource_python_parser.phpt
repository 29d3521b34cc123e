--TEST--
mailsource_lib: Python's email parser reads back the subject, the names, both bodies and the attachment as given, in Korean and in English
--EXTENSIONS--
velmar
--SKIPIF--
<?php if (!is_executable('/usr/bin/python3')) die('skip /usr/bin/python3 missing'); ?>
--ENV--
TZ=Asia/Seoul
--FILE--
<?php
function parse_back(string $message): array {
    $file = tempnam(sys_get_temp_dir(), 'velmar-mail');
    file_put_contents($file, $message);
    $json = shell_exec('/usr/bin/python3 ' . escapeshellarg(__DIR__ . '/parse_message.py') . ' ' . escapeshellarg($file));
    unlink($file);
    return json_decode($json, true);
}
function same(string $what, string $got, string $want): void {
    echo $what, ': ', $got === $want ? 'same' : 'DIFFERENT (' . bin2hex($got) . ' vs ' . bin2hex($want) . ')', "\n";
}

$dir = sys_get_temp_dir() . '/velmar-mail-' . getmypid();
@mkdir($dir);
$bytes = '';
for ($i = 0; $i < 100 * 1024; $i++) $bytes .= chr(($i * 131 + ($i >> 8)) & 0xFF);
$name = "\xc1\xd6\xb9\xae\xbc\xad.pdf";                          // "주문서.pdf" in EUC-KR
file_put_contents("$dir/$name", $bytes);

$cases = [
    ['ko', "\xbc\xee\xc7\xce\xb8\xf4 <shop@mail.test>", "\xb0\xed\xb0\xb4 <buyer@mail.test>, two@mail.test",
     "\xc1\xd6\xb9\xae \xc8\xae\xc0\xce", "<html><body><p>\xc1\xd6\xb9\xae\xc0\xcc \xc1\xa2\xbc\xf6\xb5\xc7\xbe\xfa\xbd\xc0\xb4\xcf\xb4\xd9.</p></body></html>",
     '', "$dir/$name"],
    ['en', 'Shop <shop@mail.test>', 'Buyer <buyer@mail.test>', str_repeat('Order confirmation ', 80),
     '<p>Thank you</p>', "Thank you\r\nfor your order", ''],
];
foreach ($cases as [$lang, $from, $to, $subject, $html, $text, $path]) {
    echo "== $lang\n";
    $before = time();
    $message = mailsource_lib($lang, $from, $to, $subject, $html, $text, $path);
    $after = time();
    $m = parse_back($message);
    $label = $lang === 'ko' ? 'euc-kr' : 'us-ascii';
    echo 'defects: ', json_encode($m['defects']), "\n";
    // RFC 2047 forbids encoded words in quoted strings and Python says so,
    // but name="=?...?=" is how mail clients name attachments for readers
    // that know no RFC 2231; Python decodes it all the same.
    echo 'header defects: ', json_encode($m['header_defects']), "\n";
    echo 'structure: ', implode(' ', $m['structure']), "\n";
    same('subject', base64_decode($m['subject']), trim($subject));  // arguments are trimmed
    same('sender name', base64_decode($m['from'][0]['name']), trim(explode('<', $from)[0]));
    echo 'sender address: ', $m['from'][0]['address'], "\n";
    foreach ($m['to'] as $i => $r) {
        $item = trim(explode(',', $to)[$i]);
        $want = strpos($item, '<') !== false ? trim(explode('<', $item)[0]) : '';
        same("recipient $i name", base64_decode($r['name']), $want);
        echo "recipient $i address: ", $r['address'], "\n";
    }
    // The C library's time() reads the kernel's coarse clock, which may show
    // the previous second for a few milliseconds after the precise one has
    // moved on; PHP's time() and the mail's Date need not read the same one.
    echo 'date within the call: ', var_export($m['date_epoch'] >= $before - 1 && $m['date_epoch'] <= $after + 1, true), "\n";
    echo 'date zone: ', substr($m['date'], -5), "\n";
    echo 'longest header line: ', max(array_map('strlen', explode("\r\n", substr($message, 0, strpos($message, "\r\n\r\n"))))) <= 998 ? 'fits' : 'too long', "\n";
    [$plain, $htmlpart] = $m['parts'];
    echo 'plain: ', $plain['type'], ' ', $plain['charset'], "\n";
    same('plain body', base64_decode($plain['body']), $text !== '' ? $text : strip_tags($html));
    echo 'html: ', $htmlpart['type'], ' ', $htmlpart['charset'], "\n";
    same('html body', base64_decode($htmlpart['body']), $html);
    if ($path !== '') {
        $att = $m['parts'][2];
        echo 'attachment: ', $att['type'], "\n";
        same('attachment name', base64_decode($att['name']), $name);
        same('attachment filename', base64_decode($att['filename']), $name);
        same('attachment bytes', base64_decode($att['body']), $bytes);
    }
}
unlink("$dir/$name");
rmdir($dir);
?>
--EXPECT--
== ko
defects: []
header defects: ["Content-Type: encoded word inside quoted string","Content-Type: missing trailing whitespace after encoded-word"]
structure: multipart/mixed multipart/alternative text/plain text/html application/pdf
subject: same
sender name: same
sender address: shop@mail.test
recipient 0 name: same
recipient 0 address: buyer@mail.test
recipient 1 name: same
recipient 1 address: two@mail.test
date within the call: true
date zone: +0900
longest header line: fits
plain: text/plain euc-kr
plain body: same
html: text/html euc-kr
html body: same
attachment: application/pdf
attachment name: same
attachment filename: same
attachment bytes: same
== en
defects: []
header defects: []
structure: multipart/alternative text/plain text/html
subject: same
sender name: same
sender address: shop@mail.test
recipient 0 name: same
recipient 0 address: buyer@mail.test
date within the call: true
date zone: +0900
longest header line: fits
plain: text/plain us-ascii
plain body: same
html: text/html us-ascii
html body: same
