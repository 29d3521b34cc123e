<?php
// needs: get_hostname_lib agentinfo_lib
// expect: Fatal error: handler ends the script: get_hostname_lib(): address is null value
// An error handler that ends the script with a fatal error while the guard
// raises a call's warnings: the texts waiting to be raised are lost with it
// unless the guard holds them where the longjmp reclaims them.
set_error_handler(function ($no, $text) {
    if ($no === E_WARNING) trigger_error("handler ends the script: $text", E_USER_ERROR);
    return false;
});
$long = str_repeat("x", 100000);
agentinfo_lib($long);
get_hostname_lib(0, "");
echo "not reached\n";
