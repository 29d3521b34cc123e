--TEST--
perror_lib takes named arguments; skipped ones take their defaults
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
perror_lib(message: "Gone", delay: 2, action: "/next.php");
?>
--EXPECT--
"Gone\n\n<META http-equiv=\"refresh\" content=\"2;URL=/next.php\">\n\n\n"
