--TEST--
get_hostname_lib(0) under CGI: the client-IP header wins over a forwarded-for list, "unknown" is passed over
--CGI--
--ENV--
return <<<END
REMOTE_ADDR=192.0.2.1
HTTP_X_FORWARDED_FOR=unknown, 203.0.113.7, 192.0.2.1
END;
--FILE--
<?php
var_dump(get_hostname_lib(0));
?>
--EXPECT--
string(11) "203.0.113.7"
