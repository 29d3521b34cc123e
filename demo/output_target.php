<?php
header('Content-Type: text/html; charset=UTF-8');
$h = fn($s) => htmlspecialchars((string) $s, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
?>
<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>Arrived</title></head>
<body>
<h1 id="arrived">Arrived</h1>
<p>Sent here by <code id="from"><?= $h($_GET['from'] ?? 'nobody') ?></code>.</p>
<p><a href="output.php">Back to the output functions</a></p>
</body>
</html>
