<?php
// Messages per second of mailsource_lib against PHPMailer composing the same
// Korean order mail in one run: sender and two recipients with display names,
// a subject, an HTML body and its plain text, and a 100 KB attachment.
// PHPMailer builds the message with preSend() and hands it over with
// getSentMIMEMessage(); nothing is sent. PHPMailer takes the attachment from
// memory, mailsource_lib reads it from its file each time. The contenders
// run in alternating rounds; the best round of each counts.

require '/usr/share/php/libphp-phpmailer/autoload.php';

use PHPMailer\PHPMailer\PHPMailer;

$count = max(100, (int)($argv[1] ?? 2000));
$rounds = 7;
mt_srand(20030302);

$dir = sys_get_temp_dir() . '/velmar-bench-mail-' . getmypid();
@mkdir($dir);
$bytes = '';
for ($i = 0; $i < 100 * 1024; $i++) $bytes .= chr(mt_rand(0, 255));
$path = "$dir/order.pdf";
file_put_contents($path, $bytes);

$shop = "\xbc\xee\xc7\xce\xb8\xf4";                                   // 쇼핑몰
$buyer = "\xb0\xed\xb0\xb4";                                          // 고객
$subject = "[\xc1\xd6\xb9\xae] \xc1\xd6\xb9\xae\xc0\xcc \xc1\xa2\xbc\xf6\xb5\xc7\xbe\xfa\xbd\xc0\xb4\xcf\xb4\xd9 #20030302";
$html = "<html><body><h1>$shop</h1>" . str_repeat("<p>\xc1\xd6\xb9\xae \xb3\xbb\xbf\xaa: \xbb\xf3\xc7\xb0 1\xb0\xb3, 12,000\xbf\xf8</p>\n", 40) . '</body></html>';
$text = strip_tags($html);

function with_mailsource(): string
{
    global $shop, $buyer, $subject, $html, $text, $path;
    return mailsource_lib('ko', "$shop <shop@mail.test>", "$buyer <buyer@mail.test>, desk@mail.test",
        $subject, $html, $text, $path);
}

function with_phpmailer(): string
{
    global $shop, $buyer, $subject, $html, $text, $bytes;
    $mail = new PHPMailer(true);
    $mail->CharSet = 'EUC-KR';
    $mail->Encoding = 'base64';
    $mail->setFrom('shop@mail.test', $shop);
    $mail->addAddress('buyer@mail.test', $buyer);
    $mail->addAddress('desk@mail.test');
    $mail->Subject = $subject;
    $mail->isHTML(true);
    $mail->Body = $html;
    $mail->AltBody = $text;
    $mail->addStringAttachment($bytes, 'order.pdf', PHPMailer::ENCODING_BASE64, 'application/pdf');
    $mail->preSend();
    return $mail->getSentMIMEMessage();
}

// Both messages hold the same parts.
foreach (['mailsource_lib' => with_mailsource(), 'PHPMailer' => with_phpmailer()] as $who => $message) {
    $holds = strpos($message, chunk_split(base64_encode(substr($bytes, 0, 45)), 60, "\r\n")) !== false
          || strpos($message, substr(base64_encode($bytes), 0, 60)) !== false;
    if (!$holds || strpos($message, 'multipart/mixed') === false) {
        fwrite(STDERR, "bench/mail: $who did not build the message with its attachment\n");
        exit(1);
    }
    printf("%-15s %7d bytes a message\n", $who, strlen($message));
}

$best = ['mailsource_lib' => INF, 'PHPMailer' => INF];
for ($r = 0; $r < $rounds; ++$r) {
    foreach (['mailsource_lib' => 'with_mailsource', 'PHPMailer' => 'with_phpmailer'] as $who => $job) {
        $t = hrtime(true);
        for ($i = 0; $i < $count; ++$i) $job();
        $best[$who] = min($best[$who], (hrtime(true) - $t) / 1e9);
    }
}
unlink($path);
rmdir($dir);

$rate = array_map(fn($s) => $count / $s, $best);
printf("\n%d messages a round, best of %d rounds\n", $count, $rounds);
printf("%-15s %10.0f messages/s\n", 'mailsource_lib', $rate['mailsource_lib']);
printf("%-15s %10.0f messages/s\n", 'PHPMailer', $rate['PHPMailer']);
printf("ratio           %10.1fx (target 5x)\n", $rate['mailsource_lib'] / $rate['PHPMailer']);
