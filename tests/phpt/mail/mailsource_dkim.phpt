--TEST--
mailsource_lib with velmar.dkim_*: RSA 2048 and Ed25519 signatures that python3-dkim verifies; a key it cannot use, settings half made or a key outside open_basedir give a warning and false, never an unsigned message
--EXTENSIONS--
velmar
--SKIPIF--
<?php
if (!is_executable('/usr/bin/openssl')) die('skip openssl missing');
exec('/usr/bin/python3 -c "import dkim" 2>/dev/null', $o, $status);
if ($status !== 0) die('skip python3-dkim missing');
?>
--INI--
open_basedir=
--FILE--
<?php
$dir = sys_get_temp_dir() . '/velmar-dkim-' . getmypid();
@mkdir($dir);
$run = fn(string $command) => exec($command . ' 2>/dev/null', $out, $status) !== false && $status === 0;
$run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out $dir/rsa.pem");
$run("openssl genpkey -algorithm ED25519 -out $dir/ed.pem");
$run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:512 -out $dir/small.pem");
file_put_contents("$dir/not-a-key.pem", "hello\n");

function compose(): string|false {
    return mailsource_lib('utf-8', "\xec\x87\xbc\xed\x95\x91 <shop@mail.test>", 'a@b.test, Desk <c@d.test>',
        "\xec\xa3\xbc\xeb\xac\xb8 \xeb\x98\xa0\xed\x96\x8f", '<p>Thank you</p>', '', __FILE__);
}
// python3-dkim verifies with the key published as a DNS record would be.
function verify(string $message, string $pem, string $kind): string {
    $file = tempnam(sys_get_temp_dir(), 'velmar-dkim');
    file_put_contents($file, $message);
    $script = 'import base64, dkim, subprocess, sys
der = subprocess.run(["openssl", "pkey", "-in", sys.argv[2], "-pubout", "-outform", "DER"], capture_output=True, check=True).stdout
key = der[-32:] if sys.argv[3] == "ed25519" else der
record = b"v=DKIM1; k=" + sys.argv[3].encode() + b"; p=" + base64.b64encode(key)
asked = []
def dns(name, timeout=5):
    asked.append(name)
    return record
ok = dkim.verify(open(sys.argv[1], "rb").read(), dnsfunc=dns)
print(ok, asked[0].decode() if asked else "")';
    $result = trim(shell_exec('/usr/bin/python3 -c ' . escapeshellarg($script) . ' ' . escapeshellarg($file) . ' ' .
        escapeshellarg($pem) . ' ' . $kind));
    unlink($file);
    return $result;
}

ini_set('velmar.dkim_domain', 'mail.test');
ini_set('velmar.dkim_selector', 'velmar2027');
foreach (['rsa' => 'rsa', 'ed' => 'ed25519'] as $file => $kind) {
    ini_set('velmar.dkim_key', "$dir/$file.pem");
    $m = compose();
    echo "== $kind\n";
    echo substr($m, 0, 16), ' ', preg_match('/^DKIM-Signature: v=1; a=([a-z0-9-]+); c=relaxed\/relaxed; d=mail\.test;/', $m, $a) ? $a[1] : '?', "\n";
    $field = substr($m, 0, strpos($m, "\r\nMessage-ID:"));
    echo 'longest line: ', max(array_map('strlen', explode("\r\n", $field))) <= 78 ? '<= 78' : 'too long', "\n";
    echo 'verified: ', verify($m, "$dir/$file.pem", $kind), "\n";
    echo 'changed body: ', verify(str_replace('VGhhbmsgeW91', 'VGhhbmsgeW9', $m), "$dir/$file.pem", $kind), "\n";
}

echo "== refused\n";
foreach (['small.pem', 'not-a-key.pem', 'missing.pem', ''] as $file) {
    ini_set('velmar.dkim_key', $file === '' ? '' : "$dir/$file");
    var_dump(compose());
}
ini_set('velmar.dkim_key', "$dir/rsa.pem");
ini_set('velmar.dkim_selector', 'bad selector');
var_dump(compose());
ini_set('velmar.dkim_selector', 'velmar2027');
foreach (glob("$dir/*") as $f) unlink($f);
rmdir($dir);
// The key file is held to open_basedir like the script's own files.
ini_set('open_basedir', __DIR__);
var_dump(compose());
echo "== none\n";
ini_set('velmar.dkim_domain', '');
ini_set('velmar.dkim_selector', '');
ini_set('velmar.dkim_key', '');
echo substr(compose(), 0, 11), "\n";
?>
--EXPECTF--
== rsa
DKIM-Signature:  rsa-sha256
longest line: <= 78
verified: True velmar2027._domainkey.mail.test.
changed body: False velmar2027._domainkey.mail.test.
== ed25519
DKIM-Signature:  ed25519-sha256
longest line: <= 78
verified: True velmar2027._domainkey.mail.test.
changed body: False velmar2027._domainkey.mail.test.
== refused

Warning: mailsource_lib(): DKIM key '%s/small.pem' has 512 bits; RSA keys for DKIM need 1024 at least (2048 is usual) in %s on line %d
bool(false)

Warning: mailsource_lib(): DKIM key '%s/not-a-key.pem' holds no PEM private key that can be read without a passphrase in %s on line %d
bool(false)

Warning: mailsource_lib(): DKIM key '%s/missing.pem' cannot be opened: No such file or directory in %s on line %d
bool(false)

Warning: mailsource_lib(): DKIM signing needs velmar.dkim_key as well in %s on line %d
bool(false)

Warning: mailsource_lib(): velmar.dkim_selector is no selector name: 'bad selector' in %s on line %d
bool(false)

Warning: mailsource_lib(): open_basedir restriction in effect. File(%s/rsa.pem) is not within the allowed path(s): (%s) in %s on line %d

Warning: mailsource_lib(): DKIM key '%s/rsa.pem' may not be opened by this script in %s on line %d
bool(false)
== none
Message-ID:
