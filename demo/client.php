<?php
$page_start = microtime();
header('Content-Type: text/html; charset=UTF-8');
$h = fn($s) => htmlspecialchars((string)$s, ENT_QUOTES, 'UTF-8');

$agent = agentinfo_lib();
$address = get_hostname_lib(0);
$name = get_hostname_lib(1);

// The request headers get_hostname_lib looks through, in its order, as the
// server hands them to this script.
$proxy_headers = ['HTTP_CLIENT_IP', 'HTTP_X_FORWARDED_FOR', 'HTTP_X_COMING_FROM',
    'HTTP_X_FORWARDED', 'HTTP_FORWARDED_FOR', 'HTTP_FORWARDED', 'HTTP_COMING_FROM',
    'HTTP_PROXY', 'HTTP_SP_HOST'];

$agent_keys = [
    'br' => 'Browser',
    'co' => 'Family',
    'os' => 'Platform',
    'vr' => 'Version',
    'ln' => 'Language',
];

$sizes = [0, 1000, 1023, 1024, 1536, 1048575, 1048576, 1073741823, 1073741824,
    1099511627776, 5 * 1099511627776 * 1024, -5];

// A size the visitor types in, read as PHP reads a number.
$asked = $_GET['size'] ?? '';
?>
<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>Velmar: client information</title>
<style>
body{font-family:sans-serif;max-width:56em;margin:2em auto}
td,th{padding:.3em .8em;text-align:left;vertical-align:top}
th{background:#eee}
code,.value{font-family:monospace}
.note{color:#555;font-size:.9em}
</style>
</head>
<body>
<p><a href="index.php">Velmar demo</a></p>
<h1>Client information</h1>

<h2 id="browser">Your browser</h2>
<p>Your User-Agent header: <code id="user-agent"><?= $h($_SERVER['HTTP_USER_AGENT'] ?? '') ?></code></p>
<table id="agentinfo">
<tr><th>Key</th><th>Meaning</th><th><code>agentinfo_lib()</code></th></tr>
<?php foreach ($agent as $key => $value): ?>
<tr><td><code><?= $h($key) ?></code></td><td><?= $h($agent_keys[$key] ?? '') ?></td>
<td class="value" id="agent-<?= $h($key) ?>"><?= $h($value) ?></td></tr>
<?php endforeach ?>
</table>
<p class="note">The rules know the browsers of their time. Today's browsers all say
"like Gecko", so they come out as <code>MOZL</code>, and their version is the
whole header without blanks.</p>

<h2 id="address">Where you come from</h2>
<table>
<tr><th><code>get_hostname_lib(0)</code></th><td class="value" id="hostname-0"><?= $h($address) ?></td></tr>
<tr><th><code>get_hostname_lib(1)</code></th><td class="value" id="hostname-1"><?= $h($name) ?></td></tr>
<tr><th>Connection (<code>REMOTE_ADDR</code>)</th><td class="value" id="remote-addr"><?= $h($_SERVER['REMOTE_ADDR'] ?? '') ?></td></tr>
<tr><th>Server interface</th><td class="value" id="sapi"><?= $h(PHP_SAPI) ?></td></tr>
</table>

<h3>Proxy headers of this request</h3>
<table id="proxy-headers">
<tr><th>Variable</th><th>Value</th></tr>
<?php foreach ($proxy_headers as $var): ?>
<tr><td><code><?= $h($var) ?></code></td>
<td class="value"><?= isset($_SERVER[$var]) ? $h($_SERVER[$var]) : '<em>not sent</em>' ?></td></tr>
<?php endforeach ?>
</table>
<p class="note">Any client can send these headers with any value: what
<code>get_hostname_lib</code> reports is a hint to show or log, not a proof of
who the client is. It reads them only where the web server interface passes
request headers on as variables (CGI, FastCGI, Apache); PHP's built-in server
does not, so there the answer is the connection's address.</p>

<h2 id="sizes">Sizes</h2>
<table id="size-table">
<tr><th>Bytes</th><th><code>human_fsize_lib($n)</code></th><th><code>human_fsize_lib($n, 1)</code></th></tr>
<?php foreach ($sizes as $n): ?>
<tr><td class="value"><?= $h(sprintf('%.0f', $n)) ?></td>
<td class="value"><?= $h(human_fsize_lib($n)) ?></td>
<td class="value"><?= $h(human_fsize_lib($n, 1)) ?></td></tr>
<?php endforeach ?>
</table>

<form method="get" action="client.php#sizes">
<label>A size in bytes: <input name="size" id="size-input" value="<?= $h($asked) ?>"></label>
<button type="submit">Format</button>
</form>
<?php if ($asked !== ''): ?>
<p>human_fsize_lib(<?= $h(var_export($asked, true)) ?>, 1) =
<span class="value" id="size-result"><?= $h(human_fsize_lib($asked, 1)) ?></span></p>
<?php endif ?>

<p id="elapsed">This page took <span class="value" id="elapsed-seconds"><?= $h(get_microtime_lib($page_start, microtime())) ?></span>
seconds (<code>get_microtime_lib</code> of two <code>microtime()</code> stamps).</p>
</body>
</html>
