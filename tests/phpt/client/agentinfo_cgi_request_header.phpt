--TEST--
agentinfo_lib() under CGI reads the request's User-Agent header
--CGI--
--ENV--
return <<<END
HTTP_USER_AGENT=Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.2.1) Gecko/20021130
END;
--FILE--
<?php
foreach (agentinfo_lib() as $k => $v) echo "$k=$v\n";
?>
--EXPECT--
br=MOZL
co=mozilla
os=NT
vr=1.2.1
ln=en
