--TEST--
pnotice_lib writes an alert to graphical browsers and plain text otherwise, never redirects or goes back, and the script goes on
--EXTENSIONS--
velmar
--FILE--
<?php
$agents = [
    'none' => null,
    'Chromium' => 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36',
    'Lynx' => 'Lynx/2.8.9rel.1 libwww-FM/2.14 SSL-MM/1.4.1',
    'Links' => 'Links (2.20; Linux 6.1.0 x86_64; GNU C 12.2; text)',
    'w3m' => 'w3m/0.5.3+git20230121',
    'names in lower case' => 'lynx links W3M',
];
foreach ($agents as $label => $agent) {
    putenv($agent === null ? 'HTTP_USER_AGENT' : "HTTP_USER_AGENT=$agent");
    foreach ([0, 1] as $flag) {
        ob_start();
        $result = pnotice_lib("Saved #2", $flag);
        $out = ob_get_clean();
        printf("%s, flag %d: %s %s\n", $label, $flag, json_encode($out, JSON_UNESCAPED_SLASHES), var_export($result, true));
    }
}
?>
--EXPECT--
none, flag 0: "Saved #2\n\n" NULL
none, flag 1: "Saved #2\n\n" NULL
Chromium, flag 0: "Saved #2\n\n" NULL
Chromium, flag 1: "<SCRIPT>\nalert('Saved \\#2')\n</SCRIPT>\n\n" NULL
Lynx, flag 0: "Saved #2\n\n" NULL
Lynx, flag 1: "Saved #2\n\n" NULL
Links, flag 0: "Saved #2\n\n" NULL
Links, flag 1: "Saved #2\n\n" NULL
w3m, flag 0: "Saved #2\n\n" NULL
w3m, flag 1: "Saved #2\n\n" NULL
names in lower case, flag 0: "Saved #2\n\n" NULL
names in lower case, flag 1: "<SCRIPT>\nalert('Saved \\#2')\n</SCRIPT>\n\n" NULL
