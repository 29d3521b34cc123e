--TEST--
agentinfo_lib() under the CLI reads the user agent the script itself put into the environment, each call afresh
--ENV--
HTTP_USER_AGENT=
--FILE--
<?php
$agents = [
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
    "Lynx/2.8.4rel.1 libwww-FM/2.14",
    str_repeat("Mozilla/5.0 ", 400) . "(X11; U; Linux i686; ko-KR; rv:1.4)",
];
foreach ($agents as $agent) {
    putenv("HTTP_USER_AGENT=$agent");
    $info = agentinfo_lib();
    echo $info["br"], " ", $info["co"] ?? "-", " ", $info["vr"] ?? "-", "\n";
}
// Removed again: neither the environment nor $_SERVER has one.
putenv("HTTP_USER_AGENT");
echo json_encode(agentinfo_lib()), "\n";
?>
--EXPECT--
MSIE msie 6.0
LYNX TextBR 2.8.4rel.1
NS mozilla 4
{"br":"OTHER","co":"OTHER"}
