<?php
require __DIR__ . '/output_common.php';
page_head('Velmar: HTML output');
$shown = fn(array $args) => '<code>' . call_line('perror_lib', $args) . '</code>';
?>
<?= nav() ?>
<h1>Alert, notice and redirect output</h1>
<p>Each link below opens a page that calls one function. The default message is
<code><?= literal_html(DEFAULT_MESSAGE) ?></code>: an apostrophe, a "#", a line break and an end tag,
which the alert box shows exactly as written.</p>
<ul>
<li><a id="perror-back" href="output_perror.php?show=back"><?= $shown([DEFAULT_MESSAGE, 1]) ?></a>: alert, then back to this page</li>
<li><a id="perror-redirect" href="output_perror.php?show=redirect"><?= $shown([DEFAULT_MESSAGE, 1, 'output_target.php?from=perror']) ?></a>: alert, then on to another page at once</li>
<li><a id="perror-plain" href="output_perror.php?show=plain&amp;delay=2"><?= $shown([DEFAULT_MESSAGE, 0, 'output_target.php?from=perror', 2]) ?></a>: the message as the page's own HTML, then on after two seconds</li>
<li><a id="pnotice" href="output_pnotice.php"><code><?= call_line('pnotice_lib', [DEFAULT_MESSAGE, 1]) ?></code></a>: alert, and the page goes on</li>
<li><a id="movepage" href="output_movepage.php?delay=2"><code><?= call_line('movepage_lib', ['output_target.php?from=movepage', 2]) ?></code></a>: on after two seconds</li>
</ul>
<p class="note">The result pages show what each function printed and lead back here; <code>perror_lib</code>
and <code>movepage_lib</code> end the script, so nothing the page would print after them is sent.</p>

<h2 id="example">On this page</h2>
<p>Without the alert flag, <code>pnotice_lib</code> writes the message as the page's own HTML, here caught
in a buffer so that it can be shown as text; it returns nothing, and the page goes on:</p>
<?php ob_start(); $example = call('pnotice_lib', 'Saved: 3 posts', 0); $printed = ob_get_clean(); ?>
<?= $example->html('example-call') ?>
<p>It printed:</p>
<pre class="bytes" id="example-printed"><?= bytes_html($printed, is_utf8($printed)) ?></pre>

<h2 id="own">Your own message</h2>
<?= ALERT_NOTE ?>
<form method="post" action="output_pnotice.php" id="own-form">
<p><textarea name="msg" id="msg" rows="4"><?= h("It's #1\\n on two lines, with a tab:\\tthere\nand a real line break") ?></textarea></p>
<p><label><input type="radio" name="flag" value="1" id="flag-1" checked> in an alert box (script flag 1)</label>
<label><input type="radio" name="flag" value="0" id="flag-0"> as the page's own HTML (script flag 0)</label></p>
<input type="hidden" name="show" value="back">
<p><button type="submit" id="own-pnotice">Show it with pnotice_lib</button>
<button type="submit" id="own-perror" formaction="output_perror.php">Show it with perror_lib (then back)</button></p>
</form>
<p class="note">Without the alert box the message is written as the page's own HTML; this page escapes a
typed message first, as a site would.</p>
<?php page_foot();
