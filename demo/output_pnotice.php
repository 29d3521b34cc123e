<?php
// pnotice_lib shows its notice and the page goes on.
header('Content-Type: text/html; charset=UTF-8');
$h = fn($s) => htmlspecialchars((string) $s, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
$message = isset($_GET['msg']) && $_GET['msg'] !== '' ? (string) $_GET['msg'] : "It's #1\nsee </script> here";
// Text-mode browsers (and requests without a user agent) get the message as
// the page's own HTML, so a typed message is escaped for them.
$agent = $_SERVER['HTTP_USER_AGENT'] ?? '';
$plain = $agent === '' || preg_match('/Lynx|Links|w3m/', $agent);
?>
<!DOCTYPE html>
<html lang="en">
<head><meta charset="UTF-8"><title>pnotice_lib</title></head>
<body>
<?php pnotice_lib($plain ? $h($message) : $message, 1); ?>
<p id="after">The page goes on after <code>pnotice_lib</code>. The message was:</p>
<pre id="message"><?= $h($message) ?></pre>
<p><a href="output.php">Back to the output functions</a></p>
</body>
</html>
