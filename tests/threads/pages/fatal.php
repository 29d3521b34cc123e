<?php
require __DIR__ . '/common.php';
// Calls that end the script with a fatal error, on purpose: the module's
// guard unwinds through them while other requests of the process go on.
register_shutdown_function(function () { echo "\n[shutdown ran]\n"; });
chdir(__DIR__);
echo "before\n";
match ((int)($_GET['case'] ?? 0) % 4) {
    0 => getfile_lib("data/threads-no-such-file.txt"),
    1 => filelist_lib("data/threads-no-such-folder"),
    2 => mailsource_lib("ko", "", "to@example.com", "s", "<p>x</p>"),
    3 => pnotice_lib(""),
};
echo "never printed\n";
