<?php
// A page that sends an order mail to an exchanger that stopped answering
// (the recipient's domain is the exchanger's address: no MX records).
$started = microtime(true);
$message = "From: shop@example.kr\r\nTo: buyer@127.0.0.3\r\nSubject: order\r\n\r\nThank you.\r\n";
$failed = @sockmail_lib($message, 'shop@example.kr', 'buyer@127.0.0.3');
printf("sockmail_lib: %s after %.2f s\n", var_export($failed, true), microtime(true) - $started);
