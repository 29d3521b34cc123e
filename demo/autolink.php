<?php
// What autolink_lib gives is shown as the page's own HTML, as a board shows
// a post; scripts in a typed text are kept from running here.
header('Content-Type: text/html; charset=UTF-8');
header("Content-Security-Policy: script-src 'none'");
$h = fn($s) => htmlspecialchars((string) $s, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
$here = 'http://' . ($_SERVER['HTTP_HOST'] ?? '127.0.0.1') . dirname($_SERVER['SCRIPT_NAME'] ?? '/');
$here = rtrim($here, '/');
$sample = "Read the notice at $here/output_target.php?from=autolink, then write to webmaster@example.com.\n"
        . "Old link: <a href=\"$here/output_target.php?from=anchor\" class=old>the board</a>\n"
        . "Download: <a href=\"$here/files/setup.zip\">setup.zip</a>\n"
        . "A query value is left alone: ?go=$here/output_target.php\n"
        . "<embed src=\"movie.swf\" autostart=true>";
$text = isset($_POST['text']) ? (string) $_POST['text'] : $sample;
$linked = autolink_lib($text);
?>
<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>Automatic linking</title>
<style>body{font-family:sans-serif;max-width:60em;margin:2em auto}#post{border:1px solid #ccc;padding:1em;white-space:pre-wrap}pre{background:#f4f4f4;padding:1em;white-space:pre-wrap}</style>
</head>
<body>
<p><a href="index.php">Velmar demo</a></p>
<h1>Automatic linking</h1>
<form method="post"><textarea name="text" rows="8" cols="80"><?= $h($text) ?></textarea><br><button>Link it</button></form>
<p>Your browser: <code id="agent"><?= $h($_SERVER['HTTP_USER_AGENT'] ?? '') ?></code></p>
<h2>As the page shows it</h2>
<div id="post"><?= $linked === false ? '<em>The text was too hard for the pattern limits.</em>' : $linked ?></div>
<h2>The HTML autolink_lib gave</h2>
<pre id="html"><?= $h($linked === false ? 'false' : $linked) ?></pre>
</body>
</html>
