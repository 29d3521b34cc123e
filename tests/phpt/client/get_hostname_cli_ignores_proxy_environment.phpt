--TEST--
get_hostname_lib(0) under the CLI: proxy variables are no request variables there, REMOTE_ADDR comes from the environment
--ENV--
HTTP_X_FORWARDED_FOR=203.0.113.7
HTTP_CLIENT_IP=203.0.113.8
REMOTE_ADDR=192.0.2.1
--FILE--
<?php
var_dump(get_hostname_lib(0));
var_dump(get_hostname_lib("0"));
?>
--EXPECT--
string(9) "192.0.2.1"
string(9) "192.0.2.1"
