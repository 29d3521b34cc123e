<?php
// needs: mailsource_lib
// expect: Fatal error: Don't exist mail body context
// A fatal error raised after the attachment has been read and encoded and
// the header section built: the file is closed and nothing is lost.
$file = tempnam(sys_get_temp_dir(), 'velmar-leak');
file_put_contents($file, str_repeat("attachment bytes \0\xff", 20000));
register_shutdown_function(fn() => unlink($file));
mailsource_lib("ko", "Shop <shop@mail.test>", "a@b.test, Desk <c@d.test>", str_repeat("subject ", 300), " ", "", $file);
echo "not reached\n";
