--TEST--
perror_lib with the alert flag in a graphical browser shows the escaped message, goes back and ends the script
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
perror_lib("It's #1\nsee </script>", 1);
echo "not reached\n";
?>
--EXPECT--
"<SCRIPT>\nalert('It\\'s \\#1\\nsee <\\/script>');\nhistory.back();\n</SCRIPT>\n\n\n"
