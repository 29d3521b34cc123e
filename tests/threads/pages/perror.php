<?php
require __DIR__ . '/common.php';
// perror_lib ends the script as exit does: the shutdown function runs.
register_shutdown_function(function () { echo "\n[shutdown ran]\n"; });
echo "before\n";
$case = (int)($_GET['case'] ?? 0);
match ($case % 4) {
    0 => perror_lib("비밀번호가 틀렸습니다.", 1),
    1 => perror_lib("Saved.", 0, "list.php?page=2&q=a b\"<", 2),
    2 => perror_lib("", 1, "next.php"),
    3 => perror_lib("</script><script>x()", 1, ""),
};
echo "never printed\n";
