--TEST--
perror_lib with one argument writes the message as plain text, three line feeds, and ends the script; an empty message has a default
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
perror_lib("");
?>
--EXPECT--
"Problem in your request!\n\n\n"
