--TEST--
agentinfo_lib() reads the user agent from the environment under the CLI, keys in their rule's order
--ENV--
HTTP_USER_AGENT=Mozilla/4.79 [en] (Windows NT 5.0; U)
--FILE--
<?php
var_dump(agentinfo_lib());
// Arguments are ignored, without a warning.
var_dump(agentinfo_lib(1, "two", [3]) === agentinfo_lib());
?>
--EXPECT--
array(5) {
  ["br"]=>
  string(2) "NS"
  ["co"]=>
  string(7) "mozilla"
  ["os"]=>
  string(2) "NT"
  ["ln"]=>
  string(2) "en"
  ["vr"]=>
  string(1) "4"
}
bool(true)
