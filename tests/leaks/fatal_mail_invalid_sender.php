<?php
// needs: mailsource_lib
// expect: Fatal error: shop@localhost is invalid email address form.
// A fatal error whose text is built from the argument.
mailsource_lib("en", "Shop <shop@localhost>", "a@b.test", "S", str_repeat("<p>body</p>", 10000));
echo "not reached\n";
