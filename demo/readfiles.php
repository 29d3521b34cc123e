<?php
require __DIR__ . '/common.php';

// Paths on this page are relative to the demo folder, which is also the
// working directory the file functions resolve relative paths against.
const DEMO_ROOT = __DIR__;
chdir(DEMO_ROOT);

// The selectors filelist_lib knows, and what each keeps.
const KINDS = [
    '' => 'every entry',
    'f' => 'files',
    'd' => 'folders',
    'l' => 'links',
    'fd' => 'files and folders',
    'fl' => 'files and links',
    'dl' => 'folders and links',
];

// A path a visitor named, confined to the demo folder: [the path relative
// to the demo folder ('.' for the folder itself), null] when it is inside
// and exists, else [null, why it is refused]. The path is taken apart by
// its parts, so '..' can never climb above the demo folder, and it may not
// pass through a link: links are listed, never followed, since one may
// lead anywhere. The functions are then called with the path built here,
// never with the visitor's text.
function inside_demo(string $path, bool $folder): array
{
    if (str_contains($path, "\0")) return [null, 'a path holding a NUL byte is refused'];
    if (str_starts_with($path, '/')) {
        if ($path !== DEMO_ROOT && !str_starts_with($path, DEMO_ROOT . '/')) {
            return [null, h($path) . ' is outside the demo folder: refused'];
        }
        $path = substr($path, strlen(DEMO_ROOT));
    }
    $parts = [];
    foreach (explode('/', $path) as $part) {
        if ($part === '' || $part === '.') continue;
        if ($part === '..') {
            if ($parts === []) return [null, h($path) . ' leads above the demo folder: refused'];
            array_pop($parts);
            continue;
        }
        $parts[] = $part;
    }
    $walked = DEMO_ROOT;
    foreach ($parts as $part) {
        $walked .= '/' . $part;
        if (is_link($walked)) {
            return [null, h(implode('/', $parts)) . ' passes through the link ' . h($part) . ': links are only listed'];
        }
    }
    $relative = $parts === [] ? '.' : implode('/', $parts);
    if ($folder ? !is_dir($walked) : !is_file($walked)) {
        return [null, 'the demo folder has no ' . ($folder ? 'folder ' : 'file ') . h($relative)];
    }
    // The walk above already rules out links; the resolved path must agree.
    if (realpath($walked) !== $walked) return [null, h($relative) . ' is refused'];
    return [$relative, null];
}

function in_folder(string $folder, string $name): string
{
    return $folder === '.' ? $name : $folder . '/' . $name;
}

$dir = param('dir', 'sample');
$kind = param('kind', '');
$pattern = param('pattern', '');
$file = param('file', 'sample/hello.txt');
$limit = param('limit', '20');
$doc = param('doc', 'sample/hello.txt');

// The document server tools/serve-demo starts beside the site, when it can.
$documents = getenv('VELMAR_DEMO_DOCUMENTS') ?: '';

// Every form carries the other forms' values, so each keeps its state.
function kept(string ...$except): string
{
    global $dir, $kind, $pattern, $file, $limit, $doc;
    $out = '';
    foreach (compact('dir', 'kind', 'pattern', 'file', 'limit', 'doc') as $name => $value) {
        if (!in_array($name, $except, true)) {
            $out .= '<input type="hidden" name="' . $name . '" value="' . h($value) . '">';
        }
    }
    return $out;
}

// A button that sends one changed value along with the kept ones.
function button_form(string $name, string $value, string $label, string $anchor, string $class): string
{
    return '<form method="post" action="readfiles.php#' . $anchor . '" class="inline">' . kept($name)
         . '<input type="hidden" name="' . h($name) . '" value="' . h($value) . '">'
         . '<button type="submit" class="' . h($class) . '" data-value="' . h($value) . '">' . h($label)
         . '</button></form>';
}

page_head('Velmar: reading, listing and fetching files', 'ko', 'form.inline{display:inline}');
?>
<?= nav() ?>
<h1>Files: reading, listing and fetching</h1>
<p class="nav"><a id="sizes-page" href="sizes.php">Sizes and file types</a></p>

<p class="note" id="confined">This page lists and reads only the demo folder
(<code><?= h(DEMO_ROOT) ?></code>) and the folders inside it. A path you type is taken
relative to it; a path that leads above it, or lies elsewhere, is refused and never handed to a
function. Links are listed but never followed, not even to a folder. The demo lets no visitor write
files, so <code>putfile_lib</code> is not shown here.</p>

<h2 id="list">filelist_lib: a folder's entries</h2>
<?php [$folder, $refused] = inside_demo($dir, true); ?>
<form method="post" action="readfiles.php#list" id="list-form">
<p><label>Folder, relative to the demo folder, such as <code>sample</code> <input name="dir" id="dir" value="<?= h($dir) ?>" size="30"></label>
<label>Kind <select name="kind" id="kind">
<?php foreach (KINDS as $code => $label): ?>
<option value="<?= h($code) ?>"<?= $code === $kind ? ' selected' : '' ?>><?= h($code === '' ? '(none)' : "\"$code\"") ?>: <?= h($label) ?></option>
<?php endforeach ?>
</select></label>
<label>Pattern, a POSIX extended regular expression such as <code>\.txt$</code> (empty: every name)
<input name="pattern" id="pattern" value="<?= h($pattern) ?>" size="16"></label>
<?= kept('dir', 'kind', 'pattern') ?>
<button type="submit" id="list-submit">List</button></p>
</form>
<p class="note">The pattern is a POSIX extended regular expression, matched anywhere in a name and
with letter case counting: <code>\.txt$</code> keeps <code>hello.txt</code> and leaves
<code>README.TXT</code> out. The kind is asked of the entry itself, so a link is a link whatever it
points to. The entries come in the order the folder gives them.</p>
<?php if ($folder === null): ?>
<p class="refused" id="list-refused"><?= $refused ?></p>
<?php else:
    $args = [$folder];
    if ($kind !== '' || $pattern !== '') $args[] = $kind;
    if ($pattern !== '') $args[] = $pattern;
    $listing = call('filelist_lib', ...$args);
?>
<div id="where">In <code id="folder"><?= h($folder) ?></code>
<?php if ($folder !== '.'): ?>
<?= button_form('dir', dirname($folder), 'Up one folder', 'list', 'up') ?>
<?php endif ?></div>
<?= $listing->html('list-result') ?>
<?php if ($pattern !== '' && $listing->warnings): ?>
<p class="refused" id="pattern-hint">The pattern <code><?= h($pattern) ?></code> is no POSIX extended regular
expression. It is not a shell wildcard: for names that end in <code>.txt</code> write <code>\.txt$</code>, and
<code>.*</code> where a wildcard would have <code>*</code>.</p>
<?php endif ?>
<?php if (is_array($listing->result) && $listing->result !== []): ?>
<table class="grid" id="entries">
<tr><th style="width:22%">Name</th><th style="width:20%">What</th><th>Size</th><th>Type</th></tr>
<?php foreach ($listing->result as $name):
    $path = in_folder($folder, $name);
    $full = DEMO_ROOT . '/' . $path;
?>
<tr class="entry" data-name="<?= h($name) ?>">
<td><code><?= h($name) ?></code></td>
<?php if (is_link($full)): ?>
<td class="what">link to <code><?= h((string) readlink($full)) ?></code></td><td></td><td></td>
<?php elseif (is_dir($full)): ?>
<td class="what">folder <?= button_form('dir', $path, 'Enter', 'list', 'enter') ?></td><td></td><td></td>
<?php elseif (is_file($full)): ?>
<td class="what">file <?= button_form('file', $path, 'Show', 'show', 'show') ?></td>
<td class="size"><?= call('human_fsize_lib', filesize($full), 1)->html() ?></td>
<td class="type"><?= call('getfiletype_lib', $name)->html() ?></td>
<?php else: ?>
<td class="what">other</td><td></td><td></td>
<?php endif ?>
</tr>
<?php endforeach ?>
</table>
<?php endif ?>
<?php endif ?>

<h2 id="show">getfile_lib: a file, or its first bytes</h2>
<?php [$shown, $refused] = inside_demo($file, false);
$limit_n = whole_number($limit); ?>
<form method="post" action="readfiles.php#show" id="show-form">
<p><label>File, relative to the demo folder, such as <code>sample/hello.txt</code> <input name="file" id="file" value="<?= h($file) ?>" size="30"></label>
<label>Limit in bytes, a whole number (empty: the whole file) <input name="limit" id="limit" value="<?= h($limit) ?>" size="8"></label>
<?= kept('file', 'limit') ?>
<button type="submit" id="show-submit">Read</button></p>
</form>
<p class="note">A limit of 0, or one larger than the file, reads the whole file; a negative limit
counts as a very large one and so limits nothing either. A limit can cut a Hangul character, three
bytes in UTF-8, in the middle.</p>
<?php if ($shown === null): ?>
<p class="refused" id="show-refused"><?= $refused ?></p>
<?php elseif ($limit !== '' && $limit_n === null): ?>
<p class="refused" id="show-refused">The limit <code><?= h($limit) ?></code> is not a whole number of bytes: refused
(leave it empty for the whole file).</p>
<?php elseif (!is_readable($shown)): ?>
<p class="refused" id="show-refused"><?= h($shown) ?> cannot be read</p>
<?php else: ?>
<?= ($limit_n === null ? call('getfile_lib', $shown) : call('getfile_lib', $shown, $limit_n))->html('show-result') ?>
<?php endif ?>

<h2 id="fetch">readfile_lib: a document fetched from the demo's own server</h2>
<?php if ($documents === ''): ?>
<p class="refused" id="fetch-unavailable">The demo's document server is not running, so there is nothing
to fetch from. <code>readfile_lib</code> always connects to port 80, and PHP's built-in web server,
which serves these pages, does not answer its one-line requests; so <code>tools/serve-demo</code>
starts a small document server on port 80 of a loopback address of its own, which takes root:
run the demo as root.</p>
<?php else:
    [$fetched, $refused] = inside_demo($doc, false);
?>
<form method="post" action="readfiles.php#fetch" id="fetch-form">
<p><label>A file of the demo folder, such as <code>sample/hello.txt</code>: <?= h($documents) ?>/<input name="doc" id="doc" value="<?= h($doc) ?>" size="30"></label>
<?= kept('doc') ?>
<button type="submit" id="fetch-submit">Fetch</button></p>
</form>
<p class="note">The document server beside the demo (<code>tools/serve-documents</code>) serves the
files of the demo folder as they are, PHP pages as their source. <code>readfile_lib</code> sends it one
line, <code>GET</code>, the whole URL and a line end, and takes every byte that comes back until the
server closes: no status line, no headers.</p>
<?php if ($fetched === null): ?>
<p class="refused" id="fetch-refused"><?= $refused ?></p>
<?php else: ?>
<?= call('readfile_lib', $documents . '/' . implode('/', array_map('rawurlencode', explode('/', $fetched))))->html('fetch-result') ?>
<?php endif ?>
<?php endif ?>
<?php page_foot();
