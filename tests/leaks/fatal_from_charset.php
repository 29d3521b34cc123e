<?php
// needs: unidecode_lib
// expect: Fatal error: Unknown encoding "koi8-r"
// A fatal error raised after the core has built large strings.
$text = str_repeat("\\uAC00 plain text ", 20000);
unidecode_lib($text, "koi8-r");
echo "not reached\n";
