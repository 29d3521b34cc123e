<?php
$page_start = microtime();
require __DIR__ . '/common.php';

$agent = call('agentinfo_lib');
$address = call('get_hostname_lib', 0);
$name = call('get_hostname_lib', 1);
$asked = trim(param('address'));
$asked_name = $asked === '' ? null : call('get_hostname_lib', 1, $asked);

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
    'ln' => 'Language (from the User-Agent)',
];

// What get_hostname_lib can see of a header: the request variables the
// server interface hands over (getenv() asks the interface first, then the
// process environment; a value only the environment holds is not the
// request's). PHP's built-in server hands none over, whatever $_SERVER holds.
function seen_by_function(string $var): ?string
{
    $any = getenv($var);
    if ($any === false) return null;
    $environment = getenv($var, true);
    return $environment === $any ? null : $any;
}
page_head('Velmar: client information');
?>
<?= nav() ?>
<h1>Client information</h1>

<h2 id="browser">Your browser</h2>
<p>Your User-Agent header: <code id="user-agent"><?= h($_SERVER['HTTP_USER_AGENT'] ?? '') ?></code></p>
<?= $agent->html('agentinfo-call') ?>
<table id="agentinfo">
<tr><th>Key</th><th>Meaning</th><th>Value</th></tr>
<?php foreach ($agent->result as $key => $value): ?>
<tr><td><code><?= h($key) ?></code></td><td><?= h($agent_keys[$key] ?? '') ?></td>
<td class="value" id="agent-<?= h($key) ?>"><?= h($value) ?></td></tr>
<?php endforeach ?>
</table>
<p class="note" id="ln-note"><code>ln</code>, the language, is read from the User-Agent header (a tag such
as <code>en-US</code> or <code>ko-KR</code> among its parentheses), not from <code>Accept-Language</code>;
today's browsers put none there, so it is mostly absent.</p>
<p class="note">The rules know the browsers of their time. Today's browsers all say
"like Gecko", so they come out as <code>MOZL</code>, and their version is the
whole header without blanks.</p>

<h2 id="address">Where you come from</h2>
<?= $address->html('hostname-0-call') ?>
<?= $name->html('hostname-1-call') ?>
<table>
<tr><th>Connection (<code>REMOTE_ADDR</code>)</th><td class="value" id="remote-addr"><?= h($_SERVER['REMOTE_ADDR'] ?? '') ?></td></tr>
<tr><th>Server interface</th><td class="value" id="sapi"><?= h(PHP_SAPI) ?></td></tr>
</table>

<h3>Proxy headers of this request</h3>
<table id="proxy-headers">
<tr><th>Variable</th><th>Sent with this request (<code>$_SERVER</code>)</th><th>Read by <code>get_hostname_lib</code></th></tr>
<?php $deciding = null;
foreach ($proxy_headers as $var):
    $seen = seen_by_function($var);
    if ($deciding === null && $seen !== null && strcasecmp($seen, '(null)') !== 0) $deciding = $var; ?>
<tr><td><code><?= h($var) ?></code></td>
<td class="value sent"><?= isset($_SERVER[$var]) ? h($_SERVER[$var]) : '<em>not sent</em>' ?></td>
<td class="value seen"><?= $seen === null ? '<em>not handed over</em>' : h($seen) . ($var === $deciding ? ' <strong>(the answer comes from here)</strong>' : '') ?></td></tr>
<?php endforeach ?>
</table>
<p class="note" id="proxy-verdict"><?= $deciding === null
    ? 'No proxy header reached the function, so its answer above is the connection\'s address (<code>REMOTE_ADDR</code>).'
    : 'The function takes the first header it was handed, <code>' . h($deciding) . '</code> (its first address, or the one after "unknown").' ?></p>
<p class="note">Any client can send these headers with any value: what
<code>get_hostname_lib</code> reports is a hint to show or log, not a proof of
who the client is. It reads them only where the web server interface passes
request headers on as variables (CGI, FastCGI, Apache); PHP's built-in server
does not, so there the answer is the connection's address.</p>

<h3>A name for an address</h3>
<form method="post" action="client.php#address">
<label>An address <input name="address" id="address-input" value="<?= h($asked) ?>" placeholder="127.0.0.1"></label>
<button type="submit" id="address-submit">Look it up</button>
</form>
<?php if ($asked_name !== null): ?>
<?= $asked_name->html('address-result') ?>
<?php endif ?>
<p class="note">A reverse lookup asks the system's resolver; an address without a name, or a text that is
no IPv4 address, comes back as it was given.</p>

<h2 id="time">Elapsed time</h2>
<?php $elapsed = call('get_microtime_lib', $page_start, microtime()); ?>
<p id="elapsed">This page took <span class="value" id="elapsed-seconds"><?= h($elapsed->result) ?></span>
seconds, from a <code>microtime()</code> stamp taken at its start to one taken here:</p>
<?= $elapsed->html('elapsed-call') ?>
<?php page_foot();
