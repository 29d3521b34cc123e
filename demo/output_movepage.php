<?php
// movepage_lib sends the browser on and ends the script.
require __DIR__ . '/output_common.php';

$delay = max(0, min(30, (int) param('delay', '0')));
$args = ['output_target.php?from=movepage', $delay];
result_page('movepage_lib', call_line('movepage_lib', $args), false);
echo "<p id=\"waiting\">On to the next page in $delay seconds.</p>\n";
show_printed('movepage_lib');
movepage_lib(...$args);
echo "<p id=\"after\">Never printed: the script has ended.</p>\n";
