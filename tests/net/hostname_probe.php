<?php
// Prints what the client functions report for this request, one
// "key=value" line each, for tests/net/hostname.sh.
$mode = getenv('PROBE_MODE') ?: ($_GET['mode'] ?? $argv[1] ?? 'client');
switch ($mode) {
case 'client':
    // Which code answered: the module, or the polyfill prepended instead.
    echo "code=", extension_loaded('velmar') ? 'module'
        : ((new ReflectionFunction('get_hostname_lib'))->isUserDefined() ? 'polyfill' : 'unknown'), "\n";
    echo "address=", get_hostname_lib(0), "\n";
    echo "name=", get_hostname_lib(1), "\n";
    break;
case 'agent':
    foreach (agentinfo_lib() as $k => $v) echo "$k=$v\n";
    break;
case 'lookup':
    $t = microtime(true);
    echo "name=", get_hostname_lib(1, getenv('PROBE_ADDRESS')), "\n";
    printf("seconds=%.1f\n", microtime(true) - $t);
    break;
}
