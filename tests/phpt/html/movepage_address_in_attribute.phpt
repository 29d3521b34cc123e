--TEST--
movepage_lib redirects at once by default and percent-encodes the bytes that could leave the attribute or break the line
--EXTENSIONS--
velmar
--FILE--
<?php
ob_start();
register_shutdown_function(function () {
    echo json_encode(ob_get_clean(), JSON_UNESCAPED_SLASHES), "\n";
});
movepage_lib("/x\"><script>alert(1)</script>\r\nSet-Cookie: a=b");
?>
--EXPECT--
"<META http-equiv=\"refresh\" content=\"0;URL=/x%22%3E%3Cscript%3Ealert(1)%3C/script%3E%0D%0ASet-Cookie: a=b\">\n"
