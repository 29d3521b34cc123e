--TEST--
autolink_lib shows embed tags as text to browsers other than Internet Explorer, and removes the marker word for Internet Explorer
--EXTENSIONS--
velmar
--FILE--
<?php
$text = "<embed src=\"movie.swf\" autostart=true> velmar_no_action";
foreach ([null, 'Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0',
          'Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)', 'msie in lower case'] as $agent) {
    putenv($agent === null ? 'HTTP_USER_AGENT' : "HTTP_USER_AGENT=$agent");
    echo json_encode(autolink_lib($text), JSON_UNESCAPED_SLASHES), "\n";
}
?>
--EXPECT--
"&lt;embed src=\"movie.swf\" autostart=true&gt; velmar_no_action"
"&lt;embed src=\"movie.swf\" autostart=true&gt; velmar_no_action"
"<embed src=\"movie.swf\" autostart=true> "
"&lt;embed src=\"movie.swf\" autostart=true&gt; velmar_no_action"
