<?php
// pnotice_lib shows its notice and the page goes on.
require __DIR__ . '/output_common.php';

$message = param('msg', DEFAULT_MESSAGE);
$flag = param('flag', '1') === '0' ? 0 : 1;
// A typed message that the page would show as its own HTML is escaped.
$argument = $message !== DEFAULT_MESSAGE && shown_as_html($flag) ? h($message) : $message;

result_page('pnotice_lib', call_line('pnotice_lib', [$argument, $flag]));
show_printed('pnotice_lib');
$c = call('pnotice_lib', $argument, $flag);
printed_end('pnotice_lib');
?>
<p id="after">The page goes on after <code>pnotice_lib</code>, which returned:</p>
<div class="call" id="result"><code class="dump"><?= $c->dump() ?></code></div>
<p>The message was:</p>
<pre id="message"><?= h($message) ?></pre>
<?= nav('output.php', 'Back to the output functions', 'back-end') ?>
<?php page_foot();
