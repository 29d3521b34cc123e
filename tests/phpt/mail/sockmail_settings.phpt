--TEST--
sockmail_lib: transport settings that make no sense are warned about at every debug level; an unreachable relay fails the first recipient with the reason
--EXTENSIONS--
velmar
--INI--
velmar.smtp_tls=sometimes
default_socket_timeout=5
--FILE--
<?php
// Recipients at an empty domain: no host to look up, so nothing leaves
// this machine, and the old failure stays silent below debug level 1.
$message = "From: shop@mail.test\r\nTo: a@b.test\r\n\r\nhi\r\n";
foreach ([0, 2] as $debug) {
    echo "debug $debug: ";
    var_dump(sockmail_lib($message, '', 'nobody@', $debug));
}

// Set at run time: a value not in the list, and the list's own values in
// any letter case.
foreach (['Required', 'OFF', 'opportunistic', 'yes'] as $mode) {
    ini_set('velmar.smtp_tls', $mode);
    echo "$mode: ";
    var_dump(sockmail_lib($message, '', 'nobody@'));
}
ini_set('velmar.smtp_tls', 'opportunistic');

// A HELO name with a line end in it would be a command of its own.
ini_set('velmar.helo_name', "shop.example.com\r\nRSET");
var_dump(sockmail_lib($message, '', 'nobody@'));
ini_set('velmar.helo_name', 'shop.example.com');

// A relay given without its port, or with a port that is no number:
// nothing is sent, the first recipient fails.
foreach (['smtp.example.com', 'smtp.example.com:submission', ':587'] as $relay) {
    ini_set('velmar.smtp_relay', $relay);
    var_dump(sockmail_lib($message, '', 'a@b.test, c@d.test'));
}
// No recipients: nothing to send, whatever the relay.
var_dump(sockmail_lib($message, '', ',,'));

// Nothing listens on port 1 of this machine: the reason is warned about
// at debug level 0 too, and nothing is printed before the dialogue began.
ini_set('velmar.smtp_relay', '127.0.0.1:1');
ini_set('velmar.smtp_user', 'shop');
ini_set('velmar.smtp_password', 'hunter2');
foreach ([0, 2] as $debug) var_dump(sockmail_lib($message, '', 'a@b.test, c@d.test', $debug));
?>
--EXPECTF--
debug 0: 
Warning: sockmail_lib(): velmar.smtp_tls is "sometimes", which is none of opportunistic, required and off; using opportunistic in %s on line %d
int(1)
debug 2: 
Warning: sockmail_lib(): velmar.smtp_tls is "sometimes", which is none of opportunistic, required and off; using opportunistic in %s on line %d
int(1)
Required: int(1)
OFF: int(1)
opportunistic: int(1)
yes: 
Warning: sockmail_lib(): velmar.smtp_tls is "yes", which is none of opportunistic, required and off; using opportunistic in %s on line %d
int(1)

Warning: sockmail_lib(): velmar.helo_name is "shop.example.com
RSET", which is not a host name; this host's own name is used in %s on line %d
int(1)

Warning: sockmail_lib(): velmar.smtp_relay is "smtp.example.com", which is not host:port (such as smtp.example.com:587); nothing is sent in %s on line %d
int(1)

Warning: sockmail_lib(): velmar.smtp_relay is "smtp.example.com:submission", which is not host:port (such as smtp.example.com:587); nothing is sent in %s on line %d
int(1)

Warning: sockmail_lib(): velmar.smtp_relay is ":587", which is not host:port (such as smtp.example.com:587); nothing is sent in %s on line %d
int(1)

Warning: sockmail_lib(): velmar.smtp_relay is ":587", which is not host:port (such as smtp.example.com:587); nothing is sent in %s on line %d
int(0)

Warning: sockmail_lib(): relay 127.0.0.1:1 (velmar.smtp_relay): cannot connect in %s on line %d
int(1)

Warning: sockmail_lib(): relay 127.0.0.1:1 (velmar.smtp_relay): cannot connect in %s on line %d
int(1)
