<?php
// What the result pages of perror_lib, pnotice_lib and movepage_lib share:
// their frame, the link back, the message, and a copy of what the
// function printed, shown after it (perror_lib and movepage_lib end the
// script, so the copy is written by a shutdown function).
require_once __DIR__ . '/common.php';

if (realpath($_SERVER['SCRIPT_FILENAME'] ?? '') === __FILE__) {
    http_response_code(404);
    exit;
}

const DEFAULT_MESSAGE = "It's #1\nsee </script> here";

const ALERT_NOTE = <<<'HTML'
<p class="note" id="js-note">In an alert box the message is JavaScript string text: it is written between
the quotes of <code>alert('…')</code>. Line breaks, quotes and "#" are escaped for you, and a backslash
before a quote, a "#" or the end shows as itself, and so does one before an <code>x</code> or <code>u</code>
that begins no escape (as in <code>C:\users\x</code>); any other backslash starts an escape of JavaScript's
own, so a typed <code>\n</code> makes a line break, <code>\t</code> a tab, <code>\u00e9</code> an é and
<code>\\</code> one backslash.</p>
HTML;

// A message typed by a visitor that is shown as the page's own HTML (plain
// mode: no alert flag, or a text-mode browser or none) is escaped first.
function shown_as_html(int $script_flag): bool
{
    $agent = $_SERVER['HTTP_USER_AGENT'] ?? '';
    return $script_flag === 0 || $agent === '' || preg_match('/Lynx|Links|w3m/', $agent);
}

function result_page(string $function, string $call_line, bool $alert = true): void
{
    page_head($function);
    echo nav('output.php', 'Back to the output functions'), "\n";
    echo '<h1>', h($function), "</h1>\n", $alert ? ALERT_NOTE . "\n" : '';
    echo '<div class="call" id="call"><code class="line">', $call_line, ";</code></div>\n";
}

// Everything printed from here on is shown once more, as text, at
// printed_end(), or after the script has ended when it ends first (then
// the page ends there too).
function show_printed(string $function): void
{
    ob_start();
    $level = ob_get_level();
    register_shutdown_function(function () use ($function, $level) {
        if (ob_get_level() === $level) {
            printed_end($function);
            echo nav('output.php', 'Back to the output functions', 'back-end'), "\n";
            page_foot();
        }
    });
}

function printed_end(string $function): void
{
    $printed = (string) ob_get_contents();
    ob_end_flush();
    echo "\n<h2>What ", h($function), " printed</h2>\n<pre class=\"bytes\" id=\"printed\">",
         bytes_html($printed, is_utf8($printed)), "</pre>\n";
}
