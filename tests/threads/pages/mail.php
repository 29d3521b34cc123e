<?php
require __DIR__ . '/common.php';
// Messages composed (dates, Message-IDs and boundaries differ every time:
// the comparison masks them) and delivered to the suite's SMTP sink at
// 127.0.0.25, a "domain" without MX records.
chdir(__DIR__);
$case = (int)($_GET['case'] ?? 0);
$html = "<html><head><title>t</title></head><body><p>" . euckr("주문이 접수되었습니다.") . "</p><br>line 2</body></html>";
$messages = [
    ["ko", euckr("쇼핑몰") . " <shop@example.com>", euckr("고객") . " <buyer@127.0.0.25>, desk@127.0.0.25", euckr("주문 확인"), $html, "", ""],
    ["en", "shop@example.com", "<first@127.0.0.25>, bad address, , second@127.0.0.25", "Order", "<p>Hi</p>", "plain text", "data/hello.txt"],
    ["KO", "Shop <shop@example.com>", str_repeat("someone@127.0.0.25, ", 80), str_repeat(euckr("긴 제목 "), 40), $html, "", "data/photo.png"],
];
[$lang, $from, $to, $subject, $body, $text, $attach] = $messages[$case % 3];
show("mailsource_lib($case)", fn() => mailsource_lib($lang, $from, $to, $subject, $body, $text, $attach));
$message = mailsource_lib($lang, $from, $to, $subject, $body, $text, $attach);
show("sockmail_lib(to the sink)", fn() => sockmail_lib($message, "", "one@127.0.0.25, two@127.0.0.25"));
show("sockmail_lib(headers)", fn() => sockmail_lib("From: a@example.com\r\nTo: x@127.0.0.25\r\nSubject: s\r\n\r\n.line\r\nbody\r\n"));
show("sockmail_lib(refused)", fn() => sockmail_lib($message, "a@example.com", "x@127.0.0.26", 1));
show("sockmail_lib(no sender)", fn() => sockmail_lib("Subject: s\r\n\r\nb", "", "x@127.0.0.25"));
show("sockmail_lib(nobody)", fn() => sockmail_lib($message, "a@example.com", " , "));
