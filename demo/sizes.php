<?php
require __DIR__ . '/common.php';

$sizes = [0, 1000, 1023, 1024, 1536, 1048575, 1048576, 1073741823, 1073741824,
    1099511627776, 5 * 1099511627776 * 1024, -5, '2048'];
$names = ['photo.JPG', 'archive.tar.gz', 'README', 'notes.', 'dir.d/file', '.htaccess', ''];

// What the visitor typed; a size goes to the function as the integer it
// spells, and anything else is refused rather than read as a number.
$size = param('size', '123456789');
$size_n = whole_number($size);
// An unticked box sends nothing.
$exact = param('exact', posted() ? '0' : '1') === '1' ? 1 : 0;
$name = param('name', '게시판 첨부.hwp');

page_head('Velmar: file sizes and types', 'ko');
?>
<?= nav() ?>
<h1>Files: sizes and file types</h1>
<p class="nav">Reading, listing and fetching files: <a id="directory-page" href="readfiles.php">a browser of the demo folder</a></p>

<h2 id="sizes">human_fsize_lib: sizes in KB, MB, GB and TB</h2>
<form method="post" action="sizes.php#sizes" id="size-form">
<p><label>A size in bytes, a whole number such as <code>1536</code> <input name="size" id="size" value="<?= h($size) ?>" size="24"></label>
<label><input type="checkbox" name="exact" value="1"<?= $exact ? ' checked' : '' ?>> with the exact count</label>
<input type="hidden" name="name" value="<?= h($name) ?>">
<button type="submit" id="size-submit">Format</button></p>
</form>
<?php if ($size_n === null): ?>
<p class="refused" id="size-refused"><code><?= h($size) ?></code> is not a whole number of bytes (digits only, a
minus sign first for a negative one, at most <?= h(preg_replace('/\B(?=(\d{3})+$)/', ',', (string) PHP_INT_MAX)) ?>): refused.</p>
<?php else: ?>
<?= call('human_fsize_lib', $size_n, $exact)->html('size-result') ?>
<?php endif ?>

<table class="grid" id="size-table">
<tr><th>human_fsize_lib($n)</th><th>human_fsize_lib($n, 1)</th></tr>
<?php foreach ($sizes as $n): ?>
<tr><td><?= call('human_fsize_lib', $n)->html() ?></td><td><?= call('human_fsize_lib', $n, 1)->html() ?></td></tr>
<?php endforeach ?>
</table>
<p class="note">The units are powers of 1024. A text of digits is read as the number it spells;
1073741823 shows as 1024.00 MB because the two decimals round it up.</p>

<h2 id="types">getfiletype_lib: the text after the last dot</h2>
<form method="post" action="sizes.php#types" id="type-form">
<p><label>A file name, such as <code>사진.JPG</code> <input name="name" id="name" value="<?= h($name) ?>" size="40"></label>
<input type="hidden" name="size" value="<?= h($size) ?>">
<input type="hidden" name="exact" value="<?= $exact ?>">
<button type="submit" id="type-submit">Ask</button></p>
</form>
<?= call('getfiletype_lib', $name)->html('type-result') ?>
<table class="grid" id="type-table">
<?php foreach ($names as $n): ?>
<tr><td><?= call('getfiletype_lib', $n)->html() ?></td></tr>
<?php endforeach ?>
</table>
<p class="note">The letter case stays; a name that ends in a dot gives <code>""</code>, a name
without a dot, or an empty one, <code>false</code>; a dot in a folder's name counts as well.</p>
<?php page_foot();
