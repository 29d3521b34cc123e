<?php
header('Content-Type: text/html; charset=UTF-8');
$h = fn($s) => htmlspecialchars((string) $s, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
$tricky = "It's #1\nsee </script> here";
?>
<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>HTML output</title>
<style>body{font-family:sans-serif;max-width:50em;margin:2em auto}li{margin:.4em 0}code{background:#f4f4f4}</style>
</head>
<body>
<p><a href="index.php">Velmar demo</a></p>
<h1>Alert, notice and redirect output</h1>
<p>Each page below calls one function. The default message is <code><?= $h(json_encode($tricky, JSON_UNESCAPED_SLASHES)) ?></code>:
an apostrophe, a "#", a line break and an end tag, which the alert box shows exactly as written.</p>
<ul>
<li><a id="perror-back" href="output_perror.php?show=back"><code>perror_lib($message, 1)</code></a>: alert, then back to this page</li>
<li><a id="perror-redirect" href="output_perror.php?show=redirect"><code>perror_lib($message, 1, "output_target.php?from=perror")</code></a>: alert, then on to another page at once</li>
<li><a id="perror-plain" href="output_perror.php?show=plain&amp;delay=2"><code>perror_lib($message, 0, "output_target.php?from=perror", 2)</code></a>: plain text, then on after two seconds</li>
<li><a id="pnotice" href="output_pnotice.php"><code>pnotice_lib($message, 1)</code></a>: alert, and the page goes on</li>
<li><a id="movepage" href="output_movepage.php?delay=2"><code>movepage_lib("output_target.php?from=movepage", 2)</code></a>: on after two seconds</li>
</ul>
<h2>Your own message</h2>
<form action="output_pnotice.php" method="get">
<textarea name="msg" rows="3" cols="50"><?= $h($tricky) ?></textarea><br>
<button>Show it with pnotice_lib</button>
</form>
</body>
</html>
