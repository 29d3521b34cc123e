--TEST--
perror_lib with the alert flag and an address redirects at once, whatever the delay, with the address kept inside its attribute
--EXTENSIONS--
velmar
--ENV--
HTTP_USER_AGENT=Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36
--FILE--
<?php
ob_start();
register_shutdown_function(function () {
    echo json_encode(ob_get_clean(), JSON_UNESCAPED_SLASHES), "\n";
});
perror_lib("Saved", "1", "/board/list.php?q=a b\"><script>x</script>", 9);
?>
--EXPECT--
"<SCRIPT>\nalert('Saved')\n</SCRIPT>\n\n<META http-equiv=\"refresh\" content=\"0;URL=/board/list.php?q=a%20b%22%3E%3Cscript%3Ex%3C/script%3E\">\n\n\n"
