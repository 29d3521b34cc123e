<?php
require __DIR__ . '/common.php';

// Uploaded pictures are kept in the demo's data folder by the hash of
// their bytes, so a link names a picture without naming any path.
const WIDTHS = [80, 160, 320];
const MAX_UPLOAD = 8 << 20;

function store_dir(): string
{
    return data_dir('images');
}

function stored_path(string $id): ?string
{
    if (!preg_match('/^[0-9a-f]{40}\.(jpg|png)$/', $id)) return null;
    $path = store_dir() . '/' . $id;
    return is_file($path) ? $path : null;
}

// A picture to start from, drawn once (PHP's gd extension, when the demo
// has it).
function sample_id(): ?string
{
    $id = str_repeat('0', 40) . '.jpg';
    if (stored_path($id)) return $id;
    if (!function_exists('imagecreatetruecolor')) return null;
    $im = imagecreatetruecolor(480, 320);
    for ($y = 0; $y < 320; $y += 2) {
        for ($x = 0; $x < 480; $x += 2) {
            $c = imagecolorallocate($im, (int)(128 + 120 * sin($x / 40)), (int)(128 + 120 * cos($y / 30)), ($x + $y) % 256);
            imagefilledrectangle($im, $x, $y, $x + 1, $y + 1, $c);
        }
    }
    imagefilledellipse($im, 240, 160, 180, 180, imagecolorallocate($im, 250, 250, 250));
    // Drawn under a name of its own and moved into place in one step, so a
    // request beside this one never reads a half-written picture.
    $part = tempnam(store_dir(), 'sample-');
    imagejpeg($im, $part, 90);
    rename($part, store_dir() . '/' . $id);
    return $id;
}

// A transparent picture: a disc and a soft ring on nothing, to show that a
// PNG copy keeps the transparency and a JPEG copy lays it on white.
function transparent_id(): ?string
{
    $id = str_repeat('1', 40) . '.png';
    if (stored_path($id)) return $id;
    if (!function_exists('imagecreatetruecolor')) return null;
    $im = imagecreatetruecolor(240, 160);
    imagealphablending($im, false);
    imagesavealpha($im, true);
    imagefilledrectangle($im, 0, 0, 239, 159, imagecolorallocatealpha($im, 0, 0, 0, 127));
    imagefilledellipse($im, 120, 80, 140, 140, imagecolorallocatealpha($im, 30, 90, 200, 0));
    imagefilledellipse($im, 120, 80, 60, 60, imagecolorallocatealpha($im, 240, 80, 40, 60));
    $part = tempnam(store_dir(), 'sample-');
    imagepng($im, $part);
    rename($part, store_dir() . '/' . $id);
    return $id;
}

// ---- the image targets: the original, and resized copies made by the
// function itself as the whole response --------------------------------------
$id = param('id');
if (isset($_GET['show'])) {
    $path = stored_path($id);
    if ($path === null) {
        http_response_code(404);
        exit;
    }
    if ($_GET['show'] === 'original') {
        header('Content-Type: ' . (str_ends_with($path, '.png') ? 'image/png' : 'image/jpeg'));
        readfile($path);
        exit;
    }
    imgresize_lib($path, param('type', 'jpeg'), (int)param('w'), (int)param('h'));
    exit;
}

// ---- the page ----------------------------------------------------------------
$message = '';
if (posted() && isset($_FILES['picture']) && $_FILES['picture']['error'] !== UPLOAD_ERR_NO_FILE) {
    $file = $_FILES['picture'];
    $head = $file['error'] === UPLOAD_ERR_OK ? file_get_contents($file['tmp_name'], false, null, 0, 8) : '';
    $ext = str_starts_with($head, "\xff\xd8\xff") ? 'jpg' : (str_starts_with($head, "\x89PNG\r\n\x1a\n") ? 'png' : null);
    if ($file['error'] !== UPLOAD_ERR_OK || $file['size'] > MAX_UPLOAD) {
        $message = 'The upload did not arrive whole (at most ' . (MAX_UPLOAD >> 20) . ' MB).';
    } elseif ($ext === null) {
        $message = 'That is no JPEG or PNG file: imgresize_lib would end the script with '
                 . '"Enable original file is type of GIF,JPG,PNG".';
    } else {
        $id = sha1_file($file['tmp_name']) . '.' . $ext;
        move_uploaded_file($file['tmp_name'], store_dir() . '/' . $id);
        bound_data(store_dir() . '/' . $id);
    }
}
if (stored_path($id) === null) $id = sample_id() ?? '';
$path = stored_path($id);
$type = param('type', 'jpeg') === 'png' ? 'png' : 'jpeg';

function target(string $id, string $type, int $w): string
{
    return 'image.php?' . http_build_query(['show' => 'resized', 'id' => $id, 'type' => $type, 'w' => $w]);
}

page_head('Velmar: image resizing', 'ko', 'figure{display:inline-block;margin:0 1em 1em 0;vertical-align:top;max-width:100%}'
    . '.checker img{background:repeating-conic-gradient(#ccc 0 25%,#fff 0 50%) 0 0/16px 16px}'
    . 'figure img{border:1px solid #ccc;display:block}figcaption{font-size:.85em;color:#555}');
?>
<?= nav() ?>
<h1>Images: imgresize_lib</h1>
<p class="note">A JPEG or PNG picture, resized by libgd and sent to the browser as the whole response
(with its own <code>Content-type</code>, <code>Content-Disposition</code> and <code>Content-Length</code>
headers), or written to a file. The copies below are <code>&lt;img src&gt;</code> targets served by
<code>imgresize_lib</code> itself.</p>

<h2 id="upload">Your picture</h2>
<form method="post" action="image.php#upload" enctype="multipart/form-data" id="upload-form">
<p><label>A JPEG or PNG file <input type="file" name="picture" id="picture" accept="image/jpeg,image/png"></label>
<label>copies as <select name="type" id="type">
<option value="jpeg"<?= $type === 'jpeg' ? ' selected' : '' ?>>JPEG</option>
<option value="png"<?= $type === 'png' ? ' selected' : '' ?>>PNG</option></select></label>
<input type="hidden" name="id" value="<?= h($id) ?>">
<button type="submit" id="upload-submit">Resize</button></p>
</form>
<?php if ($message !== ''): ?><p class="refused" id="upload-message"><?= h($message) ?></p><?php endif ?>

<?php if ($path === null): ?>
<p class="refused" id="no-picture">No picture yet: upload one (this PHP has no gd extension to draw a sample).</p>
<?php else: [$sx, $sy] = getimagesize($path); ?>
<figure id="original"><img src="image.php?<?= h(http_build_query(['show' => 'original', 'id' => $id])) ?>"
  width="<?= $sx ?>" height="<?= $sy ?>" alt="the original"><figcaption>the original, <?= $sx ?> × <?= $sy ?></figcaption></figure>

<h2 id="copies">Resized copies, sent to the browser</h2>
<?php foreach (WIDTHS as $w): ?>
<figure class="copy"><img src="<?= h(target($id, $type, $w)) ?>" alt="<?= $w ?> wide" id="copy-<?= $w ?>">
<figcaption><code><?= call_line('imgresize_lib', [basename($path), $type, $w]) ?></code></figcaption></figure>
<?php endforeach ?>
<p class="note">Only a width is given, so the height keeps the proportions (the product first, then the
quotient, truncated); with neither, the copy is 50 × 50 whatever the proportions.</p>

<?php $clear = transparent_id(); if ($clear !== null): ?>
<h2 id="transparent">A transparent picture</h2>
<p>A PNG with transparent areas, drawn here on a checkerboard so that what is transparent shows: a PNG copy
keeps the transparency, a JPEG copy (which has none) lays the picture on white.</p>
<div class="checker">
<figure><img src="image.php?<?= h(http_build_query(['show' => 'original', 'id' => $clear])) ?>" width="240" height="160" alt="the transparent original" id="clear-original"><figcaption>the original</figcaption></figure>
<?php foreach (['png', 'jpeg'] as $t): ?>
<figure><img src="<?= h(target($clear, $t, 160)) ?>" alt="160 wide, <?= $t ?>" id="clear-<?= $t ?>">
<figcaption><code><?= call_line('imgresize_lib', [basename(stored_path($clear)), $t, 160]) ?></code></figcaption></figure>
<?php endforeach ?>
</div>
<?php endif ?>

<h2 id="to-file">To a file on the server</h2>
<?php // A name of this request's own: the threads of one server process share its pid.
$out = tempnam(store_dir(), 'copy-'); ?>
<?= call('imgresize_lib', $path, 'PNG', 0, 60, $out)->html('file-result') ?>
<p id="file-written">The file holds a PNG of <?= h(implode(" × ", array_slice(getimagesize($out) ?: [0, 0], 0, 2))) ?> pixels,
<?= h(human_fsize_lib(filesize($out))) ?>.</p>
<?php unlink($out); ?>

<h2 id="refusals">Refused with a warning</h2>
<?= call('imgresize_lib', $path, '', 20000)->html('too-wide') ?>
<p class="note">A side above 16384 pixels is refused before anything is allocated, and so is a source
whose decoded pixels would not fit in <code>memory_limit</code>. A type <code>"gif"</code>, a GIF source
or a file that is no image ends the script with a fatal error.</p>
<?php endif ?>
<?php page_foot();
