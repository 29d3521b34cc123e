<?php
// The page's old name: links and bookmarks to it still lead to it. The
// answer is a page of its own that moves the browser on (not an HTTP
// redirect), so that a client counting replies sees this name answer.
require __DIR__ . '/common.php';

$query = $_SERVER['QUERY_STRING'] ?? '';
$target = 'sizes.php' . ($query === '' ? '' : '?' . $query);
page_head('Velmar: File sizes and types', 'en', '', '<meta http-equiv="refresh" content="0; url=' . h($target) . '">');
?>
<?= nav() ?>
<p id="moved">This page is now <a id="new-name" href="<?= h($target) ?>"><code>sizes.php</code></a>.</p>
<?php page_foot();
