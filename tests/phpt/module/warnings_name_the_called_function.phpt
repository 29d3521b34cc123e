--TEST--
Warnings begin with the name of the function the script called, whatever routine inside met the fault
--EXTENSIONS--
velmar
--ENV--
HTTP_USER_AGENT=Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)
--INI--
pcre.jit=0
--FILE--
<?php
ini_set('pcre.backtrack_limit', '1');
$info = agentinfo_lib();
var_dump($info['br']);
var_dump(autolink_lib("see http://a.bc"));
ini_set('pcre.backtrack_limit', '1000000');
var_dump(get_hostname_lib(0, ""));
?>
--EXPECTF--
Warning: agentinfo_lib(): Backtrack limit exhausted in %s on line %d
string(4) "MSIE"

Warning: autolink_lib(): Backtrack limit exhausted in %s on line %d
bool(false)

Warning: get_hostname_lib(): address is null value in %s on line %d
bool(false)
