<?php
// needs: postposition_lib
// expect: is not korean postposition
// A particle the table does not know (도) ends the script.
$word = str_repeat("\xb0\xa1", 5000);
postposition_lib($word, str_repeat("\xb5\xb5", 100000) . "xyz");
echo "not reached\n";
