--TEST--
agentinfo_lib() without a user agent gives only br and co, both OTHER
--ENV--
HTTP_USER_AGENT=
--FILE--
<?php
var_dump(agentinfo_lib());
?>
--EXPECT--
array(2) {
  ["br"]=>
  string(5) "OTHER"
  ["co"]=>
  string(5) "OTHER"
}
