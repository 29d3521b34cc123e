<?php
require __DIR__ . '/common.php';
// What the client sent (the mix sends several User-Agent and proxy headers),
// and stamps that are fixed, so the reply is the same each time.
show("agentinfo_lib()", fn() => agentinfo_lib());
show("agentinfo_lib(ignored)", fn() => agentinfo_lib(1, 2));
show("get_hostname_lib(0)", fn() => get_hostname_lib(0));
show("get_hostname_lib(0, list)", fn() => get_hostname_lib(0, "unknown, 203.0.113.7, 10.0.0.1"));
// 127.0.0.1 has its name in /etc/hosts; the namespace's resolver answers
// nothing else, so the documentation address comes back as it is.
show("get_hostname_lib(1, 127.0.0.1)", fn() => get_hostname_lib(1, "127.0.0.1"));
show("get_hostname_lib(1, 127.1)", fn() => get_hostname_lib(1, "127.1"));
show("get_hostname_lib(1, 192.0.2.7)", fn() => get_hostname_lib(1, "192.0.2.7"));
show("get_hostname_lib(1, not an address)", fn() => get_hostname_lib(1, "host.invalid"));
show("get_hostname_lib(0, '')", fn() => get_hostname_lib(0, ""));
$stamps = [["0.25000000 1766378000", "0.75000000 1766378001"], ["0.75000000 1766378001", "0.25000000 1766378000"],
           ["x y", "1 2"], ["", "0.1 1"], ["nospace", "0.1 1"], ["0.5 100", "0.504 100"]];
foreach ($stamps as [$a, $b]) show("get_microtime_lib($a, $b)", fn() => get_microtime_lib($a, $b));
// The locale is the process's: under Apache this also changes it under the
// other threads' calls, whose replies must not change. (Not on the embed
// driver's threads: glibc's setlocale takes a lock ThreadSanitizer cannot
// see, and the race it reports is between setlocale calls, PHP's own one at
// the end of the request among them.)
if (PHP_SAPI !== 'embed') {
    // What the locale says is not part of the reply: another thread's
    // request may end meanwhile, and PHP then puts the process back to "C";
    // even the name setlocale() hands back may be overwritten by another
    // thread's setlocale() before PHP copies it (the C library keeps it in
    // storage of the process).
    $locale = setlocale(LC_ALL, 'de_DE.UTF-8', 'C');
    if (isset($_GET['locale'])) {
        // Asked alone, before the load: which locale the page got.
        echo "locale of the page: $locale, point '", localeconv()['decimal_point'], "'\n";
    } else {
        echo "locale of the page: ", $locale === false ? "not set" : "set", "\n";
    }
}
show("get_microtime_lib(after setlocale)", fn() => get_microtime_lib("0.1 10", "0.35 10"));
show("human_fsize_lib(after setlocale)", fn() => human_fsize_lib(1536000, 1));
if (PHP_SAPI !== 'embed') setlocale(LC_ALL, 'C');
