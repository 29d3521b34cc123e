<?php
// The PHP side of tests/net/mail.sh.
//
//   php mail_probe.php compose DIR       composes the test messages with
//       mailsource_lib (the inputs in DIR/inputs.json), writes each to
//       DIR/composed-N.eml and delivers it with sockmail_lib; prints
//       "N RESULT" for each
//   php mail_probe.php raw FILE SENDER RECIPIENTS DEBUG
//       delivers the message in FILE; prints the transcript, then
//       "result RESULT SECONDS" on a line of its own

function euc_kr(string $utf8): string
{
    return iconv('UTF-8', 'EUC-KR', $utf8);
}

if ($argv[1] === 'raw') {
    $message = file_get_contents($argv[2]);
    ob_start();
    $start = microtime(true);
    $result = sockmail_lib($message, $argv[3], $argv[4], (int)$argv[5]);
    $seconds = microtime(true) - $start;
    $transcript = ob_get_clean();
    echo $transcript, "\nresult ", var_export($result, true), ' ', sprintf('%.2f', $seconds), "\n";
    exit(0);
}

$dir = $argv[2];
$attachment = "$dir/" . euc_kr('영수증') . '.bin';
$bytes = '';
for ($i = 0; $i < 5000; $i++) $bytes .= chr(($i * 7 + intdiv($i, 3)) & 0xff);  // every byte value, NUL too
file_put_contents($attachment, $bytes);

$html_ko = '<html><body bgcolor=white><p>주문해 주셔서 감사합니다.</p>' . "\n"
    . '<p>.</p>' . "\n" . '<p>합계: 12,000원</p></body></html>';
$messages = [
    // Korean, to two domains, with an attachment.
    ['ko', euc_kr('상점') . ' <shop@shop.test>',
     euc_kr('김철수') . ' <buyer@shop.test>, desk@other.test', euc_kr('주문 확인'), euc_kr($html_ko), '',
     $attachment],
    // English, without attachment, to a domain without MX records, with a
    // text body of its own whose lines begin with dots.
    ['en', 'Shop <shop@shop.test>', 'someone@nomx.test', 'Your order',
     '<p>Thanks</p>', ".\r\n..two dots\r\n.three\r\nend", ''],
];
$inputs = [];
foreach ($messages as $n => $m) {
    $source = mailsource_lib(...$m);
    file_put_contents("$dir/composed-$n.eml", $source);
    $result = sockmail_lib($source);
    echo "$n ", var_export($result, true), "\n";
    $inputs[] = [
        'language' => $m[0],
        'sender_name' => $m[0] === 'ko' ? '상점' : 'Shop',
        'subject' => $m[0] === 'ko' ? '주문 확인' : $m[3],
        'html' => $m[0] === 'ko' ? $html_ko : $m[4],
        'text' => $m[5],
        'attachment' => $m[6] === '' ? null : ['name_hex' => bin2hex(basename($m[6])), 'data_hex' => bin2hex($bytes)],
    ];
}
file_put_contents("$dir/inputs.json", json_encode($inputs, JSON_UNESCAPED_UNICODE));
