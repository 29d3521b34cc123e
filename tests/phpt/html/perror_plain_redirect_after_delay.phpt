--TEST--
perror_lib without the alert flag writes the message and a redirect after the delay; a delay of 0 and an empty action mean their defaults
--EXTENSIONS--
velmar
--ENV--
HTTP_USER_AGENT=Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101 Firefox/115.0
--FILE--
<?php
ob_start();
register_shutdown_function(function () {
    echo json_encode(ob_get_clean(), JSON_UNESCAPED_SLASHES), "\n";
});
perror_lib("<b>Moved</b>", 0, "/new page.php", 0);
?>
--EXPECT--
"<b>Moved</b>\n\n<META http-equiv=\"refresh\" content=\"5;URL=/new%20page.php\">\n\n\n"
