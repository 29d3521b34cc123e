<?php
// Messages per second of mailsource_lib against PHPMailer composing the same
// Korean order mail in one run: sender and two recipients with display names,
// a subject, an HTML body and its plain text, and a 100 KB attachment.
// PHPMailer builds the message with preSend() and hands it over with
// getSentMIMEMessage(); nothing is sent. Both read the attachment from its
// file each time: addAttachment() is PHPMailer's fastest path for this job
// (addStringAttachment() from memory is slower, as it copies and re-encodes
// through more steps). The contenders run in alternating rounds; the best
// round of each counts. Then the cost of DKIM signing the same message, RSA
// 2048 and Ed25519, against PHPMailer's own signing (RSA; it has no Ed25519).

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

// PHPMailer's fastest path for the job: the attachment read from its file
// (addAttachment), as mailsource_lib reads it. $dkim_key signs with
// PHPMailer's own DKIM code.
function with_phpmailer(string $dkim_key = ''): string
{
    global $shop, $buyer, $subject, $html, $text, $path;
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
    $mail->addAttachment($path, 'order.pdf', PHPMailer::ENCODING_BASE64, 'application/pdf');
    if ($dkim_key !== '') {
        $mail->DKIM_domain = 'mail.test';
        $mail->DKIM_selector = 'bench';
        $mail->DKIM_private = $dkim_key;
    }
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

$rate = array_map(fn($s) => $count / $s, $best);
printf("\n%d messages a round, best of %d rounds; PHPMailer with addAttachment() from the file, its fastest path\n", $count, $rounds);
printf("%-15s %10.0f messages/s\n", 'mailsource_lib', $rate['mailsource_lib']);
printf("%-15s %10.0f messages/s\n", 'PHPMailer', $rate['PHPMailer']);
printf("ratio           %10.1fx (target 5x)\n", $rate['mailsource_lib'] / $rate['PHPMailer']);

// DKIM: the same message signed, composing included.
exec("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out $dir/rsa.pem 2>/dev/null");
exec("openssl genpkey -algorithm ED25519 -out $dir/ed.pem 2>/dev/null");
$signed = max(100, intdiv($count, 4));
function timed(callable $job, int $n, int $rounds): float {
    $best = INF;
    for ($r = 0; $r < $rounds; ++$r) {
        $t = hrtime(true);
        for ($i = 0; $i < $n; ++$i) $job();
        $best = min($best, (hrtime(true) - $t) / 1e9);
    }
    return $n / $best;
}
ini_set('velmar.dkim_domain', 'mail.test');
ini_set('velmar.dkim_selector', 'bench');
$dkim = [];
foreach (['rsa' => 'RSA 2048', 'ed' => 'Ed25519'] as $file => $what) {
    ini_set('velmar.dkim_key', "$dir/$file.pem");
    if (strncmp(with_mailsource(), 'DKIM-Signature:', 15) !== 0) { fwrite(STDERR, "bench/mail: no signature\n"); exit(1); }
    $dkim["mailsource_lib $what"] = timed('with_mailsource', $signed, 3);
}
ini_set('velmar.dkim_key', '');
$mailer_key = "$dir/rsa.pem";
$dkim['PHPMailer RSA 2048'] = timed(fn() => with_phpmailer($mailer_key), $signed, 3);
printf("\nDKIM signed, composing included (%d messages a round, best of 3)\n", $signed);
foreach ($dkim as $who => $r) printf("%-26s %10.0f messages/s\n", $who, $r);
printf("ratio RSA 2048            %10.1fx\n", $dkim['mailsource_lib RSA 2048'] / $dkim['PHPMailer RSA 2048']);
foreach (glob("$dir/*.pem") as $f) unlink($f);
unlink($path);
rmdir($dir);
