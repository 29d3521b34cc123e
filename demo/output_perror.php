<?php
// perror_lib prints its message and ends the script: nothing after the call
// runs; the copy of what it printed comes from a shutdown function.
require __DIR__ . '/output_common.php';

$message = param('msg', DEFAULT_MESSAGE);
$show = param('show', 'back');
$delay = max(0, min(30, (int) param('delay', '2')));
$flag = param('flag', '1') === '0' ? 0 : 1;
$args = match ($show) {
    'redirect' => [$message, $flag, 'output_target.php?from=perror'],
    'plain' => [$message, 0, 'output_target.php?from=perror', $delay],
    default => [$message, $flag],
};
if ($message !== DEFAULT_MESSAGE && shown_as_html($args[1])) $args[0] = h($message);

result_page('perror_lib', call_line('perror_lib', $args));
echo '<p id="before">Printed before <code>perror_lib</code>', $show === 'plain'
    ? ", which writes the message as the page's own HTML and goes on to another page after $delay seconds:"
    : ($show === 'redirect' ? ', which shows the alert and then goes on to another page at once:'
    : ($flag ? ', which shows the alert and then goes back one page:'
             : ", which writes the message as the page's own HTML and ends the script:")), "</p>\n";
show_printed('perror_lib');
perror_lib(...$args);
echo "<p id=\"after\">Never printed: the script has ended.</p>\n";
