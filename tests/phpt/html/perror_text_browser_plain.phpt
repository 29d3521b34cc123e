--TEST--
perror_lib writes plain text to a text-mode browser even with the alert flag, and an empty action means going back
--EXTENSIONS--
velmar
--ENV--
HTTP_USER_AGENT=w3m/0.5.3+git20230121
--FILE--
<?php
ob_start();
register_shutdown_function(function () {
    echo json_encode(ob_get_clean(), JSON_UNESCAPED_SLASHES), "\n";
});
perror_lib("It's #1", 1, "");
?>
--EXPECT--
"It's #1\n\n\n"
