--TEST--
mailsource_lib: Date and Message-ID follow the zone the process started in; a script's putenv("TZ=...") moves neither (on a thread-safe PHP it would move other requests' mail)
--EXTENSIONS--
velmar
--ENV--
TZ=Asia/Seoul
--INI--
date.timezone=UTC
--FILE--
<?php
function header_of(string $message, string $name): string {
    preg_match('/^' . preg_quote($name, '/') . ': (.*?)\r\n(?! )/ms', $message, $m);
    return $m[1] ?? '(none)';
}
function stamps(): string {
    $before = time();
    $m = mailsource_lib('en', 'Shop <shop@mail.test>', 'a@b.test', 'S', 'h');
    $after = time();
    $date = header_of($m, 'Date');
    $parsed = strtotime($date);
    $id = header_of($m, 'Message-ID');
    // The id's 14 digits are the same local time as the Date header, also
    // when a second ends while the message is made.
    $digits = (new DateTime("@$parsed"))->setTimezone(new DateTimeZone(substr($date, -5)))->format('YmdHis');
    return sprintf("zone %s, moment %s, id digits %s",
                   substr($date, -5),
                   $parsed >= $before && $parsed <= $after ? "now" : "wrong ($date)",
                   str_starts_with($id, "<$digits") ? "match" : "differ ($id)");
}
echo stamps(), "\n";
foreach (['America/New_York', 'UTC0', 'XST+11', ''] as $zone) {
    putenv("TZ=$zone");
    echo str_pad(var_export($zone, true), 20), stamps(), "\n";
}
putenv("TZ");
echo stamps(), "\n";
?>
--EXPECT--
zone +0900, moment now, id digits match
'America/New_York'  zone +0900, moment now, id digits match
'UTC0'              zone +0900, moment now, id digits match
'XST+11'            zone +0900, moment now, id digits match
''                  zone +0900, moment now, id digits match
zone +0900, moment now, id digits match
