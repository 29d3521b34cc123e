<?php
// movepage_lib sends the browser on and ends the script.
header('Content-Type: text/html; charset=UTF-8');
$delay = max(0, min(30, (int) ($_GET['delay'] ?? 0)));
echo "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\"><title>movepage_lib</title></head><body>\n";
echo "<p id=\"waiting\">On to the next page in $delay seconds.</p>\n";
movepage_lib('output_target.php?from=movepage', $delay);
echo "<p id=\"after\">Never printed: the script has ended.</p>\n";
