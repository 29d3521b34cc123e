<?php
require __DIR__ . '/common.php';

$text = param('text', '홍길동@example.com');
$table = param('table', "<table border=1>\n<tr><th>Name</th><th>Posts</th></tr>\n<tr><td>guest</td><td>12</td></tr>\n</table>");

// ---- why a text fails -------------------------------------------------------
// The checks read bytes, as an EUC-KR page sends them: a Korean character
// is two bytes of 0xA1 to 0xFE. These are the byte sets of their rules; the
// page names the first byte that breaks a rule, and never judges a text
// itself: it explains only what the function refused.
const LETTERS = 'A-Za-z0-9';
const KOREAN = '\xA1-\xFE';
const SETS = [
    'local' => LETTERS . KOREAN . '._-',
    'label' => LETTERS . KOREAN . '_-',
    'domain' => LETTERS . '._-',
    'url' => LETTERS . KOREAN . ':&#@=_~%?\/.+-',
    'uri' => LETTERS . KOREAN . '_-',
    'file' => LETTERS . KOREAN . ' \\\\._%-',
];
const SET_NAMES = [
    'local' => 'letters, digits, Korean bytes, ".", "_" and "-"',
    'label' => 'letters, digits, Korean bytes, "_" and "-"',
    'domain' => 'letters, digits, ".", "_" and "-" (no Korean bytes after the first dot)',
    'url' => 'letters, digits, Korean bytes and the characters :&amp;#@=_~%?/.+-',
    'uri' => 'letters, digits, Korean bytes, "_" and "-"',
    'file' => 'letters, digits, Korean bytes, space, backslash (<code>\\\\</code>), ".", "_", "%" and "-"',
];

function byte_name(string $bytes, int $at): string
{
    $b = $bytes[$at];
    $o = ord($b);
    $name = $o === 0x20 ? 'a space (0x20)' : ($o > 0x20 && $o < 0x7F ? sprintf('<code>"%s"</code> (0x%02X)', h($b), $o) : sprintf('the byte 0x%02X', $o));
    return "$name at position $at";
}

// The reason for a byte outside the set of $part, or null when every byte
// of $piece is in it; $offset is where $piece starts in $bytes.
function outside(string $bytes, string $piece, int $offset, string $part, string $where): ?string
{
    if (!preg_match('/[^' . SETS[$part] . ']/', $piece, $m, PREG_OFFSET_CAPTURE)) return null;
    $at = $offset + $m[0][1];
    $o = ord($bytes[$at]);
    $why = byte_name($bytes, $at) . ", $where: only " . SET_NAMES[$part] . ' may stand there';
    if ($o >= 0x80 && is_utf8($bytes)) {
        $why .= '. It is a byte of a UTF-8 character: the checks read EUC-KR bytes (0xA1 to 0xFE for '
              . 'Korean), so UTF-8 Korean is refused by design; send the text in EUC-KR';
    }
    return $why;
}

function why_refused(string $function, string $s): ?string
{
    switch ($function) {
    case 'check_uristr_lib':
        return outside($s, $s, 0, 'uri', 'in a URI string');
    case 'check_filename_lib':
        // Whichever of the two rules breaks first.
        $dots = strpos($s, '..');
        $byte = preg_match('/[^' . SETS['file'] . ']/', $s, $m, PREG_OFFSET_CAPTURE) ? $m[0][1] : false;
        if ($dots !== false && ($byte === false || $dots < $byte)) return "two dots in a row at position $dots";
        return outside($s, $s, 0, 'file', 'in a file name');
    case 'is_email_lib':
        if ($s === '') return 'the text is empty';
        $at = strpos($s, '@');
        if ($at === false) return 'it has no "@"';
        if ($at === 0) return 'nothing stands before the "@"';
        $local = substr($s, 0, $at);
        $domain = substr($s, $at + 1);
        $dot = strpos($domain, '.');
        $label = $dot === false ? $domain : substr($domain, 0, $dot);
        return outside($s, $local, 0, 'local', 'before the "@"')
            ?? ($dot === false ? 'the domain has no dot' : null)
            ?? outside($s, $label, $at + 1, 'label', 'in the first part of the domain')
            ?? ($dot === 0 ? 'the domain begins with a dot' : null)
            ?? ($at + 2 + $dot >= strlen($s) ? 'nothing follows the first dot of the domain' : null)
            ?? outside($s, substr($domain, $dot + 1), $at + 2 + $dot, 'domain', 'after the first dot of the domain');
    case 'is_url_lib':
        if ($s === '') return 'the text is empty';
        if (!preg_match('~^(http|https|ftp|telnet|news)://~i', $s, $m)) {
            return preg_match('~^([a-z][a-z0-9+.-]*)://~i', $s, $m)
                ? 'its scheme "' . h($m[1]) . '" is none of http, https, ftp, telnet and news'
                : 'it does not begin with a scheme (http, https, ftp, telnet or news) and "://"';
        }
        $from = strlen($m[0]);
        $host = substr($s, $from);
        $dot = strpos($host, '.');
        $label = $dot === false ? $host : substr($host, 0, $dot);
        return ($label === '' && $dot !== false ? 'the host name begins with a dot' : null)
            ?? ($dot === false ? 'the host name has no dot' : null)
            ?? outside($s, $label, $from, 'label', 'in the first part of the host name')
            ?? ($from + $dot + 1 >= strlen($s) ? 'nothing follows the first dot of the host name' : null)
            ?? outside($s, substr($host, $dot + 1), $from + $dot + 1, 'url', 'after the first dot');
    }
    return null;
}

// A check's call and its verdict: the two address checks hand the text back
// when it passes, the two name checks answer 1 when it is bad.
function verdict(string $function, string $bytes, string $id = ''): string
{
    $c = call($function, $bytes);
    $refused = in_array($function, ['is_email_lib', 'is_url_lib'], true) ? $c->result === '' : $c->result === 1;
    $out = $c->html($id);
    if (!$refused) return $out . '<span class="pass">passes</span>';
    $why = why_refused($function, $bytes);
    return $out . '<span class="fail">refused</span>' . ($why === null ? '' : '<span class="why">: ' . $why . '</span>');
}

$checks = ['is_email_lib', 'is_url_lib', 'check_uristr_lib', 'check_filename_lib'];
$euc = call('utf8decode_lib', $text, 'EUC-KR');

$samples = [
    'someone@example.com', 'first.last@mail.example.co.kr', 'someone@localhost',
    'http://www.example.com/board/view.php?no=12', 'HTTPS://WWW.EXAMPLE.COM/', 'mms://media.example.com/clip',
    'board_01-list', 'my file 100%.txt', '../etc/passwd', 'dir\\file.txt', 'a.b',
];
$tables = [
    'complete' => '<TABLE><TR><TD>a</TD></TR></TABLE>',
    'nested' => '<TABLE><TR><TD><TABLE><TR><TD>in</TD></TR></TABLE></TD></TR></TABLE>',
    'closing TD missing' => '<TABLE><TR><TD>a</TR></TABLE>',
    'first row missing' => '<TABLE><TD>a</TD></TABLE>',
    'TH closed by TD' => '<TABLE><TR><TH>a</TD></TR></TABLE>',
    'no table' => '<tr><td>cell</td></tr>',
];
$meaning = ['complete or no table', 'a tag without its partner', 'not opened by TABLE, TR and a cell, or not closed by /TR, /TABLE', 'not properly nested'];

page_head('Velmar: input checks', 'ko', <<<'CSS'
.pass{color:#2d7a27;font-weight:bold}
.fail{color:#a00;font-weight:bold}
.why{color:#a00}
#typed td{width:50%}
CSS);
?>
<?= nav() ?>
<h1>Input checks</h1>
<form method="post" action="checks.php" id="checks-form">

<h2 id="names">Addresses and names</h2>
<p><label>Text to check (an e-mail or web address, a URI string or a file name; the four checks below all take it) <input name="text" id="text" size="50" value="<?= h($text) ?>"></label>
<button type="submit" id="check">Check</button></p>
<p><code>is_email_lib</code> and <code>is_url_lib</code> hand the text back when it is an address, <code>""</code> otherwise.
<code>check_uristr_lib</code> and <code>check_filename_lib</code> answer 1 when the text is <em>bad</em>.</p>
<p>The checks read bytes as an EUC-KR page sends them: a Korean character is two bytes of 0xA1 to 0xFE,
and these are the only bytes above ASCII they let through. The text is checked as this UTF-8 page sent it,
and in EUC-KR, brought there with:</p>
<?= $euc->html('euc-call') ?>
<p class="note">EUC-KR writes the extension syllables that it lacks (such as 똠) as numeric references,
<code>&amp;#46624;</code>, whose "&amp;" and "#" the name checks refuse.</p>
<table class="grid" id="typed">
<tr><th>as typed (UTF-8)</th><th>in EUC-KR</th></tr>
<?php foreach ($checks as $f): ?>
<tr><td><?= verdict($f, $text, "utf8-$f") ?></td><td><?= verdict($f, (string) $euc->result, "euc-$f") ?></td></tr>
<?php endforeach ?>
</table>

<h3>More texts</h3>
<table class="grid" id="samples">
<tr><th>is_email_lib</th><th>is_url_lib</th><th>check_uristr_lib</th><th>check_filename_lib</th></tr>
<?php foreach ($samples as $sample): ?>
<tr><?php foreach ($checks as $f): ?><td><?= verdict($f, $sample) ?></td><?php endforeach ?></tr>
<?php endforeach ?>
</table>

<h2 id="platform">Where this page runs</h2>
<p>The server interface here is <code><?= h(PHP_SAPI) ?></code>; <code>is_iis_lib</code> answers 1 under IIS's
(named isapi) only, and <code>is_windows_lib</code> answers 1 when Velmar was built for Windows and 0
everywhere else: this server runs <code><?= h(PHP_OS_FAMILY) ?></code>, so it answers
<?= PHP_OS_FAMILY === 'Windows' ? 1 : 0 ?>.</p>
<?= call('is_iis_lib')->html('is-iis') ?>
<?= call('is_windows_lib')->html('is-windows') ?>

<h2 id="tables">HTML tables</h2>
<p><label>Table markup (HTML text holding TABLE, TR, TD or TH tags)<br><textarea name="table" id="table" rows="6"><?= h($table) ?></textarea></label>
<button type="submit" id="check-table">Check the table</button></p>
</form>
<?php $t = call('check_htmltable_lib', $table); ?>
<?= $t->html('table-call') ?>
<p id="table-result"><?= h(is_int($t->result) ? $t->result . ': ' . $meaning[$t->result] : '') ?></p>
<table class="grid">
<tr><th style="width:25%">case</th><th>call</th><th style="width:30%">meaning</th></tr>
<?php foreach ($tables as $label => $html): $c = call('check_htmltable_lib', $html); ?>
<tr><td><?= h($label) ?></td><td><?= $c->html() ?></td><td><?= h($meaning[$c->result]) ?></td></tr>
<?php endforeach ?>
</table>
<?php page_foot();
