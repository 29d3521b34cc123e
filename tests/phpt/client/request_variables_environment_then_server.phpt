--TEST--
Under the CLI a request variable comes from the environment as it is now, and from $_SERVER only when the environment has none: the client's address and the user agent alike
--ENV--
REMOTE_ADDR=192.0.2.3
HTTP_USER_AGENT=Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)
--FILE--
<?php
// $_SERVER keeps the values the script started with; putenv() changes only
// the environment.
function show($when) {
    echo $when, ": ", get_hostname_lib(0), " ", agentinfo_lib()["br"], "\n";
}
show("at start");
putenv("REMOTE_ADDR=192.0.2.1");
putenv("HTTP_USER_AGENT=Mozilla/4.79 [en] (Windows NT 5.0; U)");
show("environment changed");
putenv("REMOTE_ADDR=");
putenv("HTTP_USER_AGENT=");
show("environment empty");
putenv("REMOTE_ADDR");
putenv("HTTP_USER_AGENT");
show("environment without them");
echo $_SERVER["REMOTE_ADDR"], "\n";
?>
--EXPECT--
at start: 192.0.2.3 MSIE
environment changed: 192.0.2.1 NS
environment empty:  OTHER
environment without them: 192.0.2.3 MSIE
192.0.2.3
