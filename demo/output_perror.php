<?php
// perror_lib prints its message and ends the script: nothing after the call
// is sent.
header('Content-Type: text/html; charset=UTF-8');
$message = "It's #1\nsee </script> here";
$show = $_GET['show'] ?? 'back';
$delay = (int) ($_GET['delay'] ?? 2);
echo "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\"><title>perror_lib</title></head><body>\n";
echo "<p id=\"before\">Printed before perror_lib.</p>\n";
switch ($show) {
    case 'redirect':
        perror_lib($message, 1, 'output_target.php?from=perror');
        break;
    case 'plain':
        perror_lib($message, 0, 'output_target.php?from=perror', $delay);
        break;
    default:
        perror_lib($message, 1);
}
echo "<p id=\"after\">Never printed: the script has ended.</p>\n";
