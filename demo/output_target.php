<?php
require __DIR__ . '/common.php';
page_head('Arrived');
?>
<?= nav('output.php', 'Back to the output functions') ?>
<h1 id="arrived">Arrived</h1>
<p>Sent here by <code id="from"><?= h(param('from', 'nobody')) ?></code>.</p>
<?php page_foot();
