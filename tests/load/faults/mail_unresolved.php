<?php
// A page that sends an order mail to a domain whose name server stopped
// answering: neither its exchanger nor its address can be found.
$started = microtime(true);
$message = "From: shop@example.kr\r\nTo: buyer@never.resolves.test\r\nSubject: order\r\n\r\nThank you.\r\n";
$failed = @sockmail_lib($message, 'shop@example.kr', 'buyer@never.resolves.test');
printf("sockmail_lib: %s after %.2f s\n", var_export($failed, true), microtime(true) - $started);
