<?php
require __DIR__ . '/common.php';

// Each function group, its page and the functions it shows. A group whose
// functions are not in this build yet has no page.
$groups = [
    ['charset.php', 'Character sets', 'utf8encode_lib, utf8decode_lib, ncrencode_lib, ncrdecode_lib, uniencode_lib, unidecode_lib'],
    ['text.php', 'Korean text', 'is_hangul_lib, substr_lib, postposition_lib'],
    ['checks.php', 'Input checks', 'is_email_lib, is_url_lib, check_uristr_lib, check_filename_lib, is_iis_lib, is_windows_lib, check_htmltable_lib'],
    ['output.php', 'HTML output', 'perror_lib, pnotice_lib, movepage_lib'],
    ['autolink.php', 'Automatic linking', 'autolink_lib'],
    ['client.php', 'Client information', 'agentinfo_lib, get_hostname_lib, get_microtime_lib'],
    ['sizes.php', 'Files: sizes and file types', 'human_fsize_lib, getfiletype_lib'],
    ['readfiles.php', 'Files: reading, listing and fetching', 'getfile_lib, filelist_lib, readfile_lib'],
    ['image.php', 'Images', 'imgresize_lib'],
    ['mail.php', 'Mail', 'mailsource_lib, sockmail_lib'],
];
page_head('Velmar demo');
?>
<h1>Velmar</h1>
<?php $version = call('version_lib'); $build = call('buildno_lib'); ?>
<p>Velmar <?= h($version->result) ?>, build <?= h($build->result) ?>, running in PHP <?= h(PHP_VERSION) ?>.
Every page is a playground: type a text, send it, and see each call as PHP source and what it returned,
as <code>var_dump</code> shows it:</p>
<?= $version->html('version') ?>
<?= $build->html('build') ?>
<p id="built">Built so far: character sets, Korean text, input checks, HTML output and automatic linking,
client information, the file functions (<code>putfile_lib</code> has no page: the demo lets no visitor
write files), image resizing, and mail: all 34 functions.</p>
<table class="grid" id="groups">
<tr><th style="width:18em">Group</th><th>Functions</th></tr>
<?php foreach ($groups as [$page, $title, $functions]): ?>
<tr>
  <td><?php if ($page !== null): ?><a href="<?= h($page) ?>"><?= h($title) ?></a><?php else: ?><?= h($title) ?> <span class="note">(not built yet)</span><?php endif ?></td>
  <td><code><?= h($functions) ?></code></td>
</tr>
<?php endforeach ?>
</table>
<?php page_foot();
