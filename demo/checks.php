<?php
header('Content-Type: text/html; charset=UTF-8');
$h = fn($s) => htmlspecialchars((string) $s, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
$text = isset($_GET['text']) ? (string) $_GET['text'] : '';
$table = isset($_GET['table']) ? (string) $_GET['table'] : "<table border=1>\n<tr><th>Name</th><th>Posts</th></tr>\n<tr><td>guest</td><td>12</td></tr>\n</table>";

$samples = [
    'someone@example.com', 'first.last@mail.example.co.kr', 'someone@localhost',
    'http://www.example.com/board/view.php?no=12', 'HTTPS://WWW.EXAMPLE.COM/', 'mms://media.example.com/clip',
    'board_01-list', 'my file 100%.txt', '../etc/passwd', 'dir\\file.txt', 'a.b',
];
if ($text !== '') {
    array_unshift($samples, $text);
}
$tables = [
    'complete' => '<TABLE><TR><TD>a</TD></TR></TABLE>',
    'nested' => '<TABLE><TR><TD><TABLE><TR><TD>in</TD></TR></TABLE></TD></TR></TABLE>',
    'closing TD missing' => '<TABLE><TR><TD>a</TR></TABLE>',
    'first row missing' => '<TABLE><TD>a</TD></TABLE>',
    'TH closed by TD' => '<TABLE><TR><TH>a</TD></TR></TABLE>',
    'no table' => '<tr><td>cell</td></tr>',
];
$meaning = ['complete or no table', 'a tag without its partner', 'not opened by TABLE, TR and a cell, or not closed by /TR, /TABLE', 'not properly nested'];
?>
<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>Input checks</title>
<style>body{font-family:sans-serif;max-width:60em;margin:2em auto}table{width:100%;table-layout:fixed}td,th{padding:.2em .6em;text-align:left;border-bottom:1px solid #ddd;overflow-wrap:anywhere}code{background:#f4f4f4}</style>
</head>
<body>
<p><a href="index.php">Velmar demo</a></p>
<h1>Input checks</h1>

<h2>Addresses and names</h2>
<form method="get"><input name="text" size="50" value="<?= $h($text) ?>"> <button>Check</button>
<input type="hidden" name="table" value="<?= $h($table) ?>"></form>
<p><code>is_email_lib</code> and <code>is_url_lib</code> hand the text back when it is an address, <code>""</code> otherwise.
<code>check_uristr_lib</code> and <code>check_filename_lib</code> answer 1 when the text is <em>bad</em>.</p>
<table id="names">
<tr><th>text</th><th>is_email_lib</th><th>is_url_lib</th><th>check_uristr_lib</th><th>check_filename_lib</th></tr>
<?php foreach ($samples as $sample): ?>
<tr><td><code><?= $h($sample) ?></code></td>
<td><code><?= $h(json_encode(is_email_lib($sample), JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE)) ?></code></td>
<td><code><?= $h(json_encode(is_url_lib($sample), JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE)) ?></code></td>
<td><?= check_uristr_lib($sample) ?></td>
<td><?= check_filename_lib($sample) ?></td></tr>
<?php endforeach ?>
</table>

<h2>Where this page runs</h2>
<p><code>is_iis_lib()</code> = <?= is_iis_lib() ?> (the server interface here is <code><?= $h(PHP_SAPI) ?></code>),
<code>is_windows_lib()</code> = <?= is_windows_lib() ?>.</p>

<h2>HTML tables</h2>
<form method="get"><textarea name="table" rows="6" cols="70"><?= $h($table) ?></textarea><br>
<input type="hidden" name="text" value="<?= $h($text) ?>"><button>Check the table</button></form>
<p id="table-result"><code>check_htmltable_lib</code> = <?php $r = check_htmltable_lib($table); echo $r, ': ', $h($meaning[$r]); ?></p>
<table>
<tr><th>case</th><th>tags</th><th>result</th></tr>
<?php foreach ($tables as $label => $html): $r = check_htmltable_lib($html); ?>
<tr><td><?= $h($label) ?></td><td><code><?= $h($html) ?></code></td><td><?= $r ?> (<?= $h($meaning[$r]) ?>)</td></tr>
<?php endforeach ?>
</table>
</body>
</html>
