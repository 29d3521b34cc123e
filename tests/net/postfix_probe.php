<?php
// The module's side of tests/net/postfix.sh: composes one message with
// mailsource_lib and delivers it with sockmail_lib, under the velmar.*
// settings given on the command line with -d.
//
//   php postfix_probe.php DIR NAME LANGUAGE SENDER RECIPIENTS SUBJECT HTML TEXT ATTACHMENT DEBUG
//
// Texts arrive in UTF-8 and are converted to EUC-KR when the language
// selects it. A non-empty ATTACHMENT is a file name: the file is made in
// DIR/NAME/ (its name in the message's charset) with the bytes of
// attachment_bytes(). The composed message goes to DIR/NAME.eml; the output
// is the transcript, then "result RESULT" on a line of its own ("result
// compose-failed" when mailsource_lib returned no message).

function attachment_bytes(): string
{
    $bytes = '';
    for ($i = 0; $i < 3000; $i++) $bytes .= chr(($i * 13 + intdiv($i, 5)) & 0xff);
    return $bytes;
}

[, $dir, $name, $language, $sender, $recipients, $subject, $html, $text, $attachment, $debug] = $argv;
$euc_kr = in_array(strtolower(trim($language)), ['ko', 'euc-kr', 'cp949'], true);
$convert = function (string $utf8) use ($euc_kr): string {
    return $euc_kr ? iconv('UTF-8', 'EUC-KR', $utf8) : $utf8;
};
$path = '';
if ($attachment !== '') {
    mkdir("$dir/$name");
    $path = "$dir/$name/" . $convert($attachment);
    file_put_contents($path, attachment_bytes());
}
ob_start();
$source = mailsource_lib($language, $convert($sender), $convert($recipients), $convert($subject),
                         $convert($html), $convert($text), $path);
if (!is_string($source)) {
    echo ob_get_clean(), "\nresult compose-failed\n";
    exit(0);
}
file_put_contents("$dir/$name.eml", $source);
$result = sockmail_lib($source, '', '', (int)$debug);
echo ob_get_clean(), "\nresult ", var_export($result, true), "\n";
