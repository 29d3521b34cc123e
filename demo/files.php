<?php
// The page's old name: links and bookmarks to it still lead to it.
$query = $_SERVER['QUERY_STRING'] ?? '';
header('Location: sizes.php' . ($query === '' ? '' : '?' . $query), true, ($_SERVER['REQUEST_METHOD'] ?? '') === 'POST' ? 308 : 301);
