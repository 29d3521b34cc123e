<?php
require __DIR__ . '/common.php';
register_shutdown_function(function () { echo "\n[shutdown ran]\n"; });
$case = (int)($_GET['case'] ?? 0);
match ($case % 2) {
    0 => movepage_lib("login.php?next=a b\"><x>"),
    1 => movepage_lib("list.php", 3),
};
echo "never printed\n";
