<?php
header('Content-Type: text/html; charset=UTF-8');
// Each function group's page, with the functions it shows.
$groups = [
    ['charset.php', 'Character sets', 'utf8encode_lib, utf8decode_lib, ncrencode_lib, ncrdecode_lib, uniencode_lib, unidecode_lib'],
    ['text.php', 'Korean text', 'is_hangul_lib, substr_lib, postposition_lib'],
    ['checks.php', 'Input checks', 'is_email_lib, is_url_lib, check_uristr_lib, check_filename_lib, is_iis_lib, is_windows_lib, check_htmltable_lib'],
    ['output.php', 'HTML output', 'perror_lib, pnotice_lib, movepage_lib'],
    ['autolink.php', 'Automatic linking', 'autolink_lib'],
    ['client.php', 'Client information', 'agentinfo_lib, get_hostname_lib, get_microtime_lib, human_fsize_lib'],
    ['files.php', 'Files', 'getfiletype_lib, getfile_lib, putfile_lib, filelist_lib, readfile_lib'],
    ['image.php', 'Images', 'imgresize_lib'],
    ['mail.php', 'Mail', 'mailsource_lib, sockmail_lib'],
];
$h = fn($s) => htmlspecialchars($s, ENT_QUOTES, 'UTF-8');
?>
<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>Velmar demo</title>
<style>body{font-family:sans-serif;max-width:50em;margin:2em auto}td,th{padding:.3em .8em;text-align:left}</style>
</head>
<body>
<h1>Velmar</h1>
<p>Velmar <?= $h(version_lib()) ?>, build <?= $h(buildno_lib()) ?>, running in PHP <?= $h(PHP_VERSION) ?>.</p>
<table>
<tr><th>Group</th><th>Functions</th></tr>
<?php foreach ($groups as [$page, $title, $functions]): ?>
<tr>
  <td><?php if (is_file(__DIR__ . '/' . $page)): ?><a href="<?= $h($page) ?>"><?= $h($title) ?></a><?php else: ?><?= $h($title) ?> (not built yet)<?php endif ?></td>
  <td><?= $h($functions) ?></td>
</tr>
<?php endforeach ?>
</table>
</body>
</html>
