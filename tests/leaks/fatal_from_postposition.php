<?php
// needs: postposition_lib
// expect: is not korean postposition
$word = str_repeat("\xb0\xa1", 5000);
postposition_lib($word, str_repeat("\xc0\xcc", 100000) . "xyz");
echo "not reached\n";
