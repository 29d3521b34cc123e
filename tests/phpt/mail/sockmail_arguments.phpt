--TEST--
sockmail_lib: argument counts, a message without sender or recipients, empty lists, and the lookup warning at debug level 1 only
--EXTENSIONS--
velmar
--FILE--
<?php
var_dump(sockmail_lib());
var_dump(sockmail_lib('a', 'b', 'c', 1, 'e'));

$header_only_in_body = "Subject: x\r\n\r\nFrom: shop@mail.test\r\nTo: a@b.test\r\n";
var_dump(sockmail_lib($header_only_in_body));
var_dump(sockmail_lib("To: a@b.test\r\n\r\nbody\r\n"));

// Lists without items: nothing to deliver, nothing tried.
var_dump(sockmail_lib("From: shop@mail.test\r\nTo: ,,\r\n\r\n"));
var_dump(sockmail_lib(message: "From: shop@mail.test\r\n\r\n", recipients: ' ,, '));

// An address with an empty domain names no host to look up.
foreach ([0, 1, 2, "1"] as $debug) {
    echo "debug ", var_export($debug, true), ": ";
    var_dump(sockmail_lib("From: shop@mail.test\r\n\r\nhi\r\n", '', 'nobody@', $debug));
}

// The caller's values stay as they were.
$message = 12345;
$debug = "1";
sockmail_lib($message, '', ',', $debug);
var_dump($message, $debug);
$f = new ReflectionFunction('sockmail_lib');
foreach ($f->getParameters() as $p) echo $p->getName(), ' = ', $p->isOptional() ? var_export($p->getDefaultValue(), true) : '(required)', "\n";
?>
--EXPECTF--
Warning: Wrong parameter count for sockmail_lib() in %s on line %d
NULL

Warning: Wrong parameter count for sockmail_lib() in %s on line %d
NULL

Warning: sockmail_lib(): no recipients: the recipients argument is empty and the message's header has no To: line in %s on line %d
int(0)

Warning: sockmail_lib(): no sender address: the sender argument is empty and the message's header has no From: address in %s on line %d
int(1)
int(0)
int(0)
debug 0: int(1)
debug 1: 
Warning: sockmail_lib(): host name "" not found
 in %s on line %d
int(1)
debug 2: int(1)
debug '1': 
Warning: sockmail_lib(): host name "" not found
 in %s on line %d
int(1)
int(12345)
string(1) "1"
message = (required)
sender = ''
recipients = ''
debug = 0
