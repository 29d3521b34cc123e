<?php
// The polyfill's host layer held to the extension's binding: fatal errors
// and warnings as the page, the log and the exit status show them under each
// error setting; wrong argument counts; the engine's errors for named
// arguments; the conversion of arguments; the settings and request values.
// Each case runs the same script twice, once with the extension and once
// with the host layer standing in for the function, and compares.
//
//   php tests/polyfill/host.php MODULE WORKDIR
//
// One "PASS host ..." or "FAIL host ...: why" line per check.
declare(strict_types=1);

$root = dirname(__DIR__, 2);
[, $module, $work] = $argv + [1 => '', 2 => $root . '/out/polyfill-host'];
if (!is_file($module)) {
    echo "FAIL host: no module at '$module' to compare with\n";
    exit(1);
}
// The scripts run in folders of their own.
$module = realpath($module);
exec('rm -rf ' . escapeshellarg($work));
mkdir($work, 0777, true);
$work = realpath($work);
$failed = false;

function check(string $name, bool $ok, string $why = ''): void
{
    global $failed;
    if ($ok) {
        echo "PASS host $name\n";
    } else {
        $failed = true;
        echo "FAIL host $name: ", str_replace("\n", ' | ', $why), "\n";
    }
}

/**
 * Runs a script with PHP's CLI and the given -d settings; what it printed,
 * what it wrote to stderr, the log file, and its exit status.
 *
 * @return array{out: string, err: string, log: string, status: int}
 */
function run_php(string $script, array $ini, string $dir, array $extra): array
{
    $file = $dir . '/script.php';
    file_put_contents($file, $script);
    $log = $dir . '/error.log';
    @unlink($log);
    $cmd = [PHP_BINARY, '-n', '-d', 'extension=mbstring', ...$extra];
    foreach ($ini as $name => $value) {
        $cmd[] = '-d';
        $cmd[] = $name . '=' . str_replace('{LOG}', $log, (string) $value);
    }
    $cmd[] = $file;
    $proc = proc_open($cmd, [0 => ['file', '/dev/null', 'r'], 1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes, $dir, ['PATH' => '/usr/bin:/bin', 'TZ' => 'UTC']);
    $out = stream_get_contents($pipes[1]);
    $err = stream_get_contents($pipes[2]);
    fclose($pipes[1]);
    fclose($pipes[2]);
    $status = proc_close($proc);
    $logged = is_file($log) ? (string) file_get_contents($log) : '';
    // The log's time stamps are the moment's.
    $logged = preg_replace('/^\[[^\]]*\] /m', '[time] ', $logged);
    return ['out' => $out, 'err' => $err, 'log' => $logged, 'status' => $status];
}

/**
 * The same script under the extension and under the host layer: $stand is
 * PHP code defining, where the extension is not loaded, the function the
 * script calls, on top of Host.php alone.
 */
function both(string $body, string $stand, array $ini, string $dir, string $module): array
{
    global $root;
    $host = var_export($root . '/polyfill/src/Host.php', true);
    $signatures = var_export($root . '/polyfill/src/Signatures.php', true);
    // The first line is the same length on both sides, so line numbers agree.
    $bootstrap = var_export($root . '/polyfill/bootstrap.php', true);
    // The stand-in is defined before the bootstrap, which then leaves that
    // function to it.
    $script = "<?php if (!extension_loaded('velmar')) { require $host; require $signatures; $stand require $bootstrap; }\n" . $body;
    @mkdir($dir);
    return [
        run_php($script, $ini, $dir, ['-d', 'extension=' . $module]),
        run_php($script, $ini, $dir, []),
    ];
}

function differences(array $a, array $b, bool $userWarning = false): string
{
    $why = [];
    foreach (['out', 'err', 'log', 'status'] as $key) {
        $x = (string) $a[$key];
        $y = (string) $b[$key];
        if ($userWarning) {
            // The one difference a warning may show: where PHP says it was
            // raised (the host layer's line).
            $pattern = '/ in (<b>)?\S+?(<\/b>)? on line (<b>)?\d+(<\/b>)?/';
            $x = preg_replace($pattern, ' in FILE on line N', $x);
            $y = preg_replace($pattern, ' in FILE on line N', $y);
        }
        if ($x !== $y) {
            $why[] = "$key: extension " . json_encode($x) . ', host layer ' . json_encode($y);
        }
    }
    return implode('; ', $why);
}

// ---- fatal errors --------------------------------------------------------------

// getfile_lib of a missing file ends the script; its message holds the
// path the script gave, so markup and quotes reach the page.
$fatalStand = 'function getfile_lib(...$a) { \Velmar\Polyfill\Host::fatal("getfile_lib", "Can\'t open " . getcwd() . "/" . $a[0] . " in read mode"); }';
$fatalBody = <<<'PHP'
    register_shutdown_function(function () { echo "[shutdown ran]\n"; });
    echo "before\n";
    getfile_lib('missing <b>&"\'.txt');
    echo "not reached\n";
    PHP;
$settings = [
    'defaults' => [],
    'logged to stderr' => ['log_errors' => 1],
    'logged to a file' => ['log_errors' => 1, 'error_log' => '{LOG}'],
    'html errors' => ['html_errors' => 1],
    'html errors in another charset' => ['html_errors' => 1, 'default_charset' => 'Shift_JIS'],
    'display to stderr' => ['display_errors' => 'stderr', 'log_errors' => 1, 'error_log' => '{LOG}'],
    'display off, logged' => ['display_errors' => 0, 'log_errors' => 1],
    'display_errors=On' => ['display_errors' => 'On'],
    'prepend and append strings' => ['error_prepend_string' => '<pre>', 'error_append_string' => '</pre>'],
    'E_ERROR not reported' => ['error_reporting' => E_ALL & ~E_ERROR, 'log_errors' => 1],
    'nothing reported' => ['error_reporting' => 0, 'log_errors' => 1],
];
foreach ($settings as $name => $ini) {
    [$a, $b] = both($fatalBody, $fatalStand, $ini, "$work/fatal", $module);
    check("fatal error, $name", $a === $b, differences($a, $b));
}
// Nothing in the script stops the end: not @, a catch block, an error
// handler, a finally block; output buffers are flushed and handled.
$ends = [
    'under @' => '@getfile_lib("missing");',
    'inside try/catch/finally' => 'try { getfile_lib("missing"); } catch (Throwable $e) { echo "caught\n"; } finally { echo "finally\n"; }',
    'under an error handler' => 'set_error_handler(function () { echo "handler\n"; return true; }); getfile_lib("missing");',
    'inside an output buffer with a callback' => 'ob_start(fn ($s) => strtoupper($s)); echo "buffered "; getfile_lib("missing");',
    'from call_user_func' => 'call_user_func("getfile_lib", "missing");',
    'from a function of the script' => 'function load($p) { return getfile_lib($p); } load("missing");',
    'with an object whose destructor prints' => 'class Noisy { function __destruct() { echo "destructor\n"; } } $keep = new Noisy(); getfile_lib("missing");',
    'with a shutdown function that warns and reads the settings' => 'set_error_handler(function ($n, $m) { echo "handler: $m\n"; return true; }); '
        . 'register_shutdown_function(function () { echo ini_get("display_errors"), ini_get("log_errors"), "\n"; '
        . 'trigger_error("late", E_USER_WARNING); restore_error_handler(); trigger_error("later", E_USER_NOTICE); '
        . 'echo error_get_last()["message"], "\n"; }); getfile_lib("missing");',
    'from a shutdown function' => 'register_shutdown_function(function () { getfile_lib("missing"); echo "after\n"; });',
];
foreach ($ends as $name => $code) {
    $body = "register_shutdown_function(function () { echo \"[shutdown ran]\\n\"; });\n$code\necho \"not reached\\n\";\n";
    [$a, $b] = both($body, $fatalStand, ['log_errors' => 1], "$work/fatal", $module);
    check("fatal error $name", $a === $b, differences($a, $b));
}

// ---- warnings --------------------------------------------------------------------

$warnStand = 'function get_hostname_lib(...$a) { \Velmar\Polyfill\Host::warn("get_hostname_lib", "address is null value"); return false; }'
    . ' function getfiletype_lib(...$a) { return \Velmar\Polyfill\Host::wrongCount("getfiletype_lib"); }';
$warnBody = <<<'PHP'
    var_dump(get_hostname_lib(0, ""));
    var_dump(getfiletype_lib());
    var_dump(@get_hostname_lib(0, ""));
    set_error_handler(function (int $no, string $message) { echo "handler: $message\n"; return true; });
    var_dump(get_hostname_lib(0, ""), getfiletype_lib());
    restore_error_handler();
    set_error_handler(function (int $no, string $message) { throw new ErrorException($message); });
    try { get_hostname_lib(0, ""); } catch (ErrorException $e) { echo "thrown: ", $e->getMessage(), "\n"; }
    PHP;
foreach (['defaults' => [], 'html errors' => ['html_errors' => 1], 'logged' => ['log_errors' => 1, 'error_log' => '{LOG}'],
          'warnings not reported' => ['error_reporting' => E_ALL & ~E_WARNING & ~E_USER_WARNING]] as $name => $ini) {
    [$a, $b] = both($warnBody, $warnStand, $ini, "$work/warn", $module);
    check("warnings and wrong counts, $name", $a === $b || differences($a, $b, true) === '', differences($a, $b, true));
}

// ---- named arguments ---------------------------------------------------------------
//
// The engine's own errors for a module function: the bootstrap's wrappers
// throw the same before any group code runs.
$bootstrap = var_export($root . '/polyfill/bootstrap.php', true);
$named = <<<PHP
    <?php
    if (!extension_loaded('velmar')) {
        spl_autoload_register(fn (\$c) => \$c === 'Velmar\\\\Polyfill\\\\Signatures' ? require '$root/polyfill/src/Signatures.php' : null);
        require $bootstrap;
    }
    \$calls = [];
    foreach ((extension_loaded('velmar') ? get_extension_funcs('velmar') : array_keys(Velmar\\Polyfill\\Signatures::PARAMETERS)) as \$f) {
        \$params = extension_loaded('velmar') ? array_map(fn (\$p) => \$p->getName(), (new ReflectionFunction(\$f))->getParameters())
            : array_column(Velmar\\Polyfill\\Signatures::PARAMETERS[\$f], 0);
        \$tries = [['no_such_parameter' => 1]];
        if (\$params) {
            \$tries[] = [\$params[0] => 'a', 'zz' => 2];
        }
        if (count(\$params) > 1) {
            \$tries[] = [\$params[count(\$params) - 1] => 1];
        }
        foreach (\$tries as \$args) {
            try {
                \$f(...\$args);
                echo "\$f: no error\\n";
            } catch (Throwable \$e) {
                echo "\$f: ", get_class(\$e), ": ", \$e->getMessage(), "\\n";
            }
        }
        try {
            \$f('a', ...[\$params[0] ?? 'x' => 'b']);
        } catch (Throwable \$e) {
            echo "\$f: ", get_class(\$e), ": ", \$e->getMessage(), "\\n";
        }
    }
    PHP;
@mkdir("$work/named");
// The functions whose calls above would do work (the last parameter given
// with all required ones) are not among these cases: each try leaves out a
// required parameter or names one that does not exist.
$a = run_php($named, [], "$work/named", ['-d', 'extension=' . $module]);
$b = run_php($named, [], "$work/named", []);
$strip = static fn (string $s): string => implode("\n", array_filter(explode("\n", $s), static fn (string $l): bool => !str_contains($l, 'no error')));
check('named arguments: unknown, repeated and missing parameters', $strip($a['out']) === $strip($b['out']) && $a['err'] === '' && $b['err'] === '',
    differences(['out' => $strip($a['out'])] + $a, ['out' => $strip($b['out'])] + $b));

// ---- conversion of arguments -------------------------------------------------------
//
// In the extension's process, with the host layer loaded beside it: a
// function given a value and the same function given the host layer's
// conversion of it must do the same (ncrencode_lib gives ASCII back as it
// is; substr_lib cuts at the integer; human_fsize_lib reads a number and a
// flag).
$conversion = <<<'PHP'
    <?php
    require $argv[1];
    use Velmar\Polyfill\Host;
    class Name { function __toString(): string { return "name.txt"; } }
    $values = ['', 'abc', '3', ' 3', '3 ', '3abc', 'abc3', '-2', '1e1', '0x1A', '010', '9223372036854775808', '1e400',
        0, 1, -1, 7, PHP_INT_MAX, PHP_INT_MIN, 0.0, -0.0, 1.5, 2.5, -1.5, 1e15, 1e16, 1e300, 1.5e19, 0.1 + 0.2, NAN, INF, -INF,
        true, false, null, [], [0], ['a', 'b'], new Name(), fopen('php://memory', 'r')];
    $warnings = [];
    set_error_handler(function (int $no, string $m) use (&$warnings) { $warnings[] = $m; return true; });
    $bad = [];
    foreach ($values as $i => $v) {
        $shown = is_resource($v) ? 'resource' : json_encode($v, JSON_PARTIAL_OUTPUT_ON_ERROR | JSON_PRESERVE_ZERO_FRACTION);
        $warnings = [];
        $direct = ncrencode_lib($v);
        $seenDirect = $warnings;
        $warnings = [];
        $viaHost = Host::str($v);
        if ($direct !== $viaHost || $seenDirect !== $warnings) {
            $bad[] = "str($shown): " . json_encode([$direct, $seenDirect]) . " vs " . json_encode([$viaHost, $warnings]);
        }
        foreach ([[fn ($x) => substr_lib('abcdefghijklmnop', $x, 3), 'int'], [fn ($x) => human_fsize_lib($x), 'float'],
                  [fn ($x) => human_fsize_lib(1536, $x), 'bool']] as [$call, $kind]) {
            $warnings = [];
            $direct = $call($v);
            $seenDirect = $warnings;
            $warnings = [];
            $converted = match ($kind) { 'int' => Host::int($v), 'float' => Host::float($v), 'bool' => Host::bool($v) ? 1 : 0 };
            $seenHost = $warnings;
            $warnings = [];
            $viaHost = $call($converted);
            if ($direct !== $viaHost || $seenDirect !== $seenHost) {
                $bad[] = "$kind($shown): " . json_encode([$direct, $seenDirect]) . " vs " . json_encode([$viaHost, $seenHost]);
            }
        }
    }
    echo $bad ? implode("\n", $bad) : 'same', "\n";
    PHP;
file_put_contents("$work/conversion.php", $conversion);
foreach (['precision 14' => [], 'precision 5' => ['precision' => 5], 'precision 17' => ['precision' => 17]] as $name => $ini) {
    $cmd = [PHP_BINARY, '-n', '-d', 'extension=' . $module];
    foreach ($ini as $k => $v) {
        array_push($cmd, '-d', "$k=$v");
    }
    array_push($cmd, "$work/conversion.php", $root . '/polyfill/src/Host.php');
    $proc = proc_open($cmd, [1 => ['pipe', 'w'], 2 => ['pipe', 'w']], $pipes);
    $out = trim(stream_get_contents($pipes[1]) . stream_get_contents($pipes[2]));
    proc_close($proc);
    check("argument conversion as the binding's, $name", $out === 'same', $out);
}

// ---- settings --------------------------------------------------------------------

$settingNames = ['velmar.helo_name', 'velmar.smtp_tls', 'velmar.smtp_cafile', 'velmar.smtp_relay', 'velmar.smtp_user',
    'velmar.smtp_password', 'velmar.dkim_domain', 'velmar.dkim_selector', 'velmar.dkim_key'];
$settingScript = '<?php if (!extension_loaded("velmar")) require ' . var_export($root . '/polyfill/src/Host.php', true) . ";\n"
    . 'foreach (' . var_export($settingNames, true) . ' as $n) echo $n, "=", extension_loaded("velmar") ? ini_get($n) : Velmar\Polyfill\Host::setting($n), "\n";';
@mkdir("$work/settings");
foreach (['defaults' => [], 'from php.ini' => ['velmar.smtp_tls' => 'required', 'velmar.smtp_relay' => 'relay.test:587', 'velmar.helo_name' => 'On']] as $name => $ini) {
    $a = run_php($settingScript, $ini, "$work/settings", ['-d', 'extension=' . $module]);
    $b = run_php($settingScript, $ini, "$work/settings", []);
    check("settings, $name", $a === $b, differences($a, $b));
}
require_once $root . '/polyfill/src/Host.php';
$cases = [
    // [what, name, configure(value) or none, expected]
    ['a name that is no setting', 'velmar.nothing', null, ''],
    ['a setting of another extension', 'pcre.jit', null, ''],
    ['configure() overrides', 'velmar.smtp_tls', 'none', 'none'],
];
foreach ($cases as [$what, $name, $set, $expected]) {
    if ($set !== null) {
        Velmar\Polyfill\Host::configure($name, $set);
    }
    $got = Velmar\Polyfill\Host::setting($name);
    check("setting: $what", $got === $expected, "got " . json_encode($got));
}
check('setting: configure() refuses a name that is no setting', Velmar\Polyfill\Host::configure('velmar.nothing', 'x') === false);
check('setting: configure() answers the value before', Velmar\Polyfill\Host::configure('velmar.smtp_tls', 'off') === 'none');
Velmar\Polyfill\Host::restore('velmar.smtp_tls');
check('setting: restore() goes back to the default', Velmar\Polyfill\Host::setting('velmar.smtp_tls') === 'opportunistic');

// ---- request values ----------------------------------------------------------------

$requestCases = [
    // [what, environment value or null, $_SERVER entries, expected]
    ['the environment first', 'from-env', ['HTTP_X_TEST' => 'from-server'], 'from-env'],
    ['an empty environment variable ends the search', '', ['HTTP_X_TEST' => 'from-server'], ''],
    ['$_SERVER when the environment has none', null, ['HTTP_X_TEST' => 'from-server'], 'from-server'],
    ['$_SERVER in any letter case, the first in its order', null, ['http_x_test' => 'lower', 'HTTP_X_TEST' => 'upper'], 'lower'],
    ['a number in $_SERVER as text', null, ['HTTP_X_TEST' => 12], '12'],
    ['nothing anywhere', null, [], ''],
];
$savedServer = $_SERVER;
foreach ($requestCases as [$what, $env, $server, $expected]) {
    putenv($env === null ? 'HTTP_X_TEST' : "HTTP_X_TEST=$env");
    $_SERVER = $server + ['argv' => []];
    $got = Velmar\Polyfill\Host::requestValue('HTTP_X_TEST');
    check("request value: $what", $got === $expected, 'got ' . json_encode($got));
}
putenv('HTTP_X_TEST');
$_SERVER = $savedServer;

exit($failed ? 1 : 0);
