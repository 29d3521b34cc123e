<?php
// What autolink_lib gives is shown as the page's own HTML, as a board shows
// a post. A post in plain text is escaped first and linked after: the
// linking then only adds its own anchors. A post in HTML is linked as it
// stands, which only a site that trusts its author may do; scripts in a
// typed text are kept from running here either way.
require __DIR__ . '/common.php';
header("Content-Security-Policy: script-src 'none'");

$here = rtrim('http://' . ($_SERVER['HTTP_HOST'] ?? '127.0.0.1') . dirname($_SERVER['SCRIPT_NAME'] ?? '/'), '/');
$sample = "Read the notice at $here/output_target.php?from=autolink, then write to webmaster@example.com.\n"
        . "Old link: <a href=\"$here/output_target.php?from=anchor\" class=old>the board</a>\n"
        . "Download: <a href=\"$here/files/setup.zip\">setup.zip</a>\n"
        . "A query value is left alone: ?go=$here/output_target.php\n"
        . "A quoted address: \"$here/output_target.php?from=quoted\"\n"
        . "<embed src=\"movie.swf\" autostart=true>";
$text = param('text', $sample);
$as = param('as', 'text') === 'html' ? 'html' : 'text';

$escaped = $as === 'text' ? call('htmlspecialchars', $text) : null;
$linked = call('autolink_lib', $escaped === null ? $text : $escaped->result);

page_head('Velmar: automatic linking', 'ko', <<<'CSS'
#post{border:1px solid #ccc;padding:1em;white-space:pre-wrap;overflow-wrap:anywhere}
pre{background:#f4f4f4;padding:1em}
ol.steps>li{margin:.8em 0}
CSS);
?>
<?= nav() ?>
<h1>Automatic linking</h1>
<form method="post" action="autolink.php" id="link-form">
<p><label>A post (text with web addresses such as http://… and e-mail addresses)<br><textarea name="text" id="text" rows="8"><?= h($text) ?></textarea></label></p>
<p><label><input type="radio" name="as" id="as-text" value="text"<?= $as === 'text' ? ' checked' : '' ?>>
a post in plain text: escape it first, then link it</label><br>
<label><input type="radio" name="as" id="as-html" value="html"<?= $as === 'html' ? ' checked' : '' ?>>
a post in HTML the site trusts: link it as it stands (existing links are tidied, embed tags shown as text but for Internet Explorer)</label></p>
<p><button type="submit" id="link">Link it</button></p>
</form>
<p class="note">Addresses may hold Korean as EUC-KR bytes (0xA1 to 0xFE). This page sends UTF-8, whose
Korean bytes partly lie below 0xA1, so here a link ends before the first Korean character of an address.</p>
<p>Your browser: <code id="agent"><?= h($_SERVER['HTTP_USER_AGENT'] ?? '') ?></code></p>

<h2>The calls</h2>
<ol class="steps">
<?php if ($escaped !== null): ?>
<li>Escape the text, so that whatever markup it holds is shown and not obeyed:
<?= $escaped->html('escape-call') ?></li>
<li>Link the escaped text: addresses become anchors, and an escaped quote (<code>&amp;quot;</code>) or angle
bracket right after an address stays outside the link.
<?= $linked->html('link-call') ?></li>
<?php else: ?>
<li>Link the HTML as it stands:
<?= $linked->html('link-call') ?></li>
<?php endif ?>
</ol>

<h2>As the page shows it</h2>
<div id="post"><?= is_string($linked->result) ? $linked->result : '<em>The text was too hard for the pattern limits.</em>' ?></div>
<h2>The HTML autolink_lib gave</h2>
<pre id="html"><?= is_string($linked->result) ? text_html($linked->result) : 'false' ?></pre>
<?php page_foot();
