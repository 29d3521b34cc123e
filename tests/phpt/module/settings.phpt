--TEST--
The velmar.* settings: defaults, php.ini and ini_set values, listed in the information block with the password masked
--EXTENSIONS--
velmar
--INI--
velmar.smtp_password=hunter2-in-php-ini
velmar.smtp_relay=smtp.example.test:587
--SKIPIF--
<?php if (!extension_loaded('velmar')) die('skip concerns the extension itself: its php.ini entries (ini_get, ini_set, phpinfo)'); ?>
--FILE--
<?php
foreach (['velmar.helo_name', 'velmar.smtp_tls', 'velmar.smtp_cafile', 'velmar.smtp_relay', 'velmar.smtp_user',
          'velmar.dkim_domain', 'velmar.dkim_selector', 'velmar.dkim_key'] as $name) {
    echo $name, ' = ', var_export(ini_get($name), true), "\n";
}
var_dump(ini_set('velmar.smtp_tls', 'required'), ini_get('velmar.smtp_tls'));
ini_set('velmar.smtp_password', 'changed-at-run-time');

// Text mode (CLI) and HTML mode show the same masking.
ob_start();
phpinfo(INFO_MODULES);
$info = ob_get_clean();
preg_match_all('/^velmar\.\S+ => .*$/m', $info, $rows);
echo implode("\n", $rows[0]), "\n";
var_dump(strpos($info, 'hunter2') === false, strpos($info, 'changed-at-run-time') === false);
?>
--EXPECT--
velmar.helo_name = ''
velmar.smtp_tls = 'opportunistic'
velmar.smtp_cafile = ''
velmar.smtp_relay = 'smtp.example.test:587'
velmar.smtp_user = ''
velmar.dkim_domain = ''
velmar.dkim_selector = ''
velmar.dkim_key = ''
string(13) "opportunistic"
string(8) "required"
velmar.dkim_domain => no value => no value
velmar.dkim_key => no value => no value
velmar.dkim_selector => no value => no value
velmar.helo_name => no value => no value
velmar.smtp_cafile => no value => no value
velmar.smtp_password => ******** => ********
velmar.smtp_relay => smtp.example.test:587 => smtp.example.test:587
velmar.smtp_tls => required => opportunistic
velmar.smtp_user => no value => no value
bool(true)
bool(true)
