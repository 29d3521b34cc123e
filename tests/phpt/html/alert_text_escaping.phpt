--TEST--
Alert text: quotes, "#", line breaks, "</" and backslashes before a quote or the end cannot break out of the script string
--EXTENSIONS--
velmar
--ENV--
HTTP_USER_AGENT=Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0
--FILE--
<?php
$messages = [
    "It's #1",
    "two\nlines\r\nand a DOS line",
    "</script><script>alert(1)</script>",
    "<!--<script>",
    "\\');alert(document.cookie);//",
    "ends in a backslash \\",
    "C:\\#temp",
    "callers write \\n on purpose",
];
foreach ($messages as $message) {
    ob_start();
    pnotice_lib($message, 1);
    $out = ob_get_clean();
    // what stands between alert(' and ')
    echo substr($out, strlen("<SCRIPT>\nalert('"), -strlen("')\n</SCRIPT>\n\n")), "\n";
}
?>
--EXPECT--
It\'s \#1
two\nlines\r\nand a DOS line
<\/script><script>alert(1)<\/script>
<\!--<script>
\\\');alert(document.cookie);//
ends in a backslash \\
C:\\\#temp
callers write \n on purpose
