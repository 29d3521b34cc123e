<?php
// The phpt suite against the polyfill: every test of a group whose class
// exists in polyfill/src, run by PHP's own runner with the extension not
// loaded and the polyfill prepended. The tests are the module's own, copied
// with velmar taken out of their --EXTENSIONS-- section and the velmar.*
// settings set through the host layer instead of ini_set (which knows no
// velmar.* entry without the extension); their expected output is never
// changed. A test whose output the polyfill cannot match is
// listed with its reason in tests/polyfill/differences.txt (the same list
// as polyfill/README.md): it must still fail, so the list holds only what
// is true.
//
//   php tests/polyfill/phpt.php WORKDIR [GROUP...]
//
// Prints "PASS phpt/<group>/<file>", "FAIL ...: why" or "SKIP ...: why" per
// test and exits 1 on any failure.
declare(strict_types=1);

$root = dirname(__DIR__, 2);
$work = $argv[1] ?? ($root . '/out/polyfill-phpt');
$wanted = array_slice($argv, 2);

if (extension_loaded('velmar')) {
    echo "FAIL phpt: the extension is loaded in this PHP; the polyfill's run needs a PHP without it\n";
    exit(1);
}

/** @return array<string, string> "group/file.phpt" => reason */
function read_differences(string $file): array
{
    $list = [];
    foreach (file($file, FILE_IGNORE_NEW_LINES) ?: [] as $line) {
        $line = trim($line);
        if ($line === '' || $line[0] === '#') {
            continue;
        }
        [$test, $reason] = array_map('trim', explode(' ', $line, 2)) + [1 => ''];
        $list[$test] = $reason;
    }
    return $list;
}

/** The test with velmar gone from its --EXTENSIONS-- section. */
function without_extension(string $text): string
{
    return preg_replace_callback('/^--EXTENSIONS--\n(.*?)(?=^--[A-Z_]+--$)/ms', static function (array $m): string {
        $left = array_filter(explode("\n", $m[1]), static fn (string $l): bool => trim($l) !== '' && trim($l) !== 'velmar');
        return $left ? "--EXTENSIONS--\n" . implode("\n", $left) . "\n" : '';
    }, $text, 1);
}

$differences = read_differences(__DIR__ . '/differences.txt');

// Tests that start child PHPs load the module there by the path it is
// mapped at: in the copies the children load the polyfill instead (and the
// extensions it needs, since they run with -n). Each rewrite must still
// find its text, or the test would fail for a reason that is not the
// polyfill's.
$prependArg = var_export('auto_prepend_file=' . __DIR__ . '/prepend.php', true);
$prependPath = var_export(var_export(__DIR__ . '/prepend.php', true), true);
$childRewrites = [
    'image/image.inc' => [
        "'-d', 'extension=' . velmar_module()" => "'-d', 'extension=mbstring', '-d', 'extension=iconv', '-d', $prependArg",
    ],
    'image/libgd_messages.phpt' => [
        "array_push(\$cmd, '-d', 'extension=' . (\$e === 'velmar' ? velmar_module() : \$e));"
            => "array_push(\$cmd, ...(\$e === 'velmar' ? ['-d', 'extension=mbstring', '-d', 'extension=iconv', '-d', $prependArg] : ['-d', 'extension=' . \$e]));",
    ],
    'mail/mailsource_fatal_errors.phpt' => [
        "\$so = \$m[0];" => "\$so = '';",
        // Code given with -r runs without auto_prepend_file.
        "'-d', \"extension=\$so\"" => "'-d', 'extension=mbstring', '-d', 'extension=iconv'",
        "'-r', \$code," => "'-r', 'require ' . $prependPath . '; ' . \$code,",
    ],
];

// Each function's group, as the bootstrap routes it: a test that calls a
// function of a group the polyfill does not have yet waits for it.
preg_match_all('/\\\\Velmar\\\\Polyfill\\\\(\w+)::(\w+)\(/', file_get_contents($root . '/polyfill/bootstrap.php'), $m, PREG_SET_ORDER);
$groupOf = [];
foreach ($m as [, $class, $function]) {
    $groupOf[$function] = $class;
}
/** The groups a test's script calls that have no class in the polyfill. */
function missing_groups(string $text, array $groupOf, string $root): array
{
    preg_match_all('/\b(\w+_lib)\s*\(/', $text, $calls);
    $missing = [];
    foreach (array_unique($calls[1]) as $function) {
        $class = $groupOf[$function] ?? null;
        if ($class !== null && !is_file("$root/polyfill/src/$class.php")) {
            $missing[$class] = true;
        } elseif ($class !== null && !preg_match('/\bfunction\s+' . $function . '\s*\(/', file_get_contents("$root/polyfill/src/$class.php"))) {
            $missing["$class::$function"] = true;
        }
    }
    return array_keys($missing);
}

$groups = [];
foreach (glob($root . '/tests/phpt/*', GLOB_ONLYDIR) as $dir) {
    $group = basename($dir);
    if ($wanted && !in_array($group, $wanted, true)) {
        continue;
    }
    if (is_file($root . '/polyfill/src/' . ucfirst($group) . '.php')) {
        $groups[] = $group;
    } else {
        echo "SKIP phpt/$group: the polyfill has no class for this group yet\n";
    }
}
if (!$groups) {
    exit(0);
}

// A fresh copy each run: a left-over test of a group would run again.
if (is_dir($work)) {
    exec('rm -rf ' . escapeshellarg($work));
}
$copied = [];
$failedEarly = false;
foreach ($groups as $group) {
    $from = $root . '/tests/phpt/' . $group;
    $to = $work . '/' . $group;
    mkdir($to, 0777, true);
    foreach (scandir($from) as $name) {
        if ($name === '.' || $name === '..' || !is_file("$from/$name")) {
            continue;
        }
        $text = file_get_contents("$from/$name");
        foreach ($childRewrites["$group/$name"] ?? [] as $search => $replace) {
            if (!str_contains($text, $search)) {
                echo "FAIL phpt/$group/$name: the text the polyfill run rewrites to start the polyfill in child PHPs is gone: $search\n";
                $failedEarly = true;
                continue;
            }
            $text = str_replace($search, $replace, $text);
        }
        if (str_ends_with($name, '.phpt')) {
            $missing = missing_groups($text, $groupOf, $root);
            if ($missing) {
                echo "SKIP phpt/$group/$name: calls functions of ", implode(', ', $missing), ", not in the polyfill yet\n";
                continue;
            }
            $text = without_extension($text);
            // No userland code can register php.ini entries: the polyfill's
            // run-time settings are the host layer's. A test's --INI--
            // section still reaches it as php.ini does.
            $text = preg_replace_callback('/\b(ini_set|ini_get|ini_restore)\((?=\s*[\'"]velmar\.)/', static fn (array $m): string => [
                'ini_set' => '\\Velmar\\Polyfill\\Host::configure(',
                'ini_get' => '\\Velmar\\Polyfill\\Host::setting(',
                'ini_restore' => '\\Velmar\\Polyfill\\Host::restore(',
            ][$m[1]], $text);
            // open_basedir keeps the test to its own folder: the polyfill
            // is loaded from a copy there.
            if (preg_match('/^--INI--\n(?:(?!^--[A-Z_]+--$).)*open_basedir/ms', $text)) {
                if (!is_dir("$to/.polyfill")) {
                    mkdir("$to/.polyfill");
                    copy(__DIR__ . '/prepend.php', "$to/.polyfill/prepend.php");
                    exec('cp -r ' . escapeshellarg($root . '/polyfill') . ' ' . escapeshellarg("$to/.polyfill/polyfill"));
                }
                $text = preg_replace('/^--INI--\n/m', "--INI--\nauto_prepend_file={PWD}/.polyfill/prepend.php\n", $text, 1);
            }
            $copied["$group/$name"] = true;
        }
        file_put_contents("$to/$name", $text);
    }
}
foreach (array_keys($differences) as $test) {
    if (in_array(explode('/', $test)[0], $groups, true) && !isset($copied[$test])) {
        echo "FAIL phpt/$test: listed in tests/polyfill/differences.txt, but there is no such test\n";
    }
}

$runner = getenv('VELMAR_RUN_TESTS') ?: '';
$api = basename(ini_get('extension_dir'));
foreach ($runner !== '' ? [] : [dirname(PHP_BINDIR) . "/lib/php/$api/build/run-tests.php", dirname(PHP_BINDIR) . '/lib/php/build/run-tests.php'] as $candidate) {
    if (is_file($candidate)) {
        $runner = $candidate;
        break;
    }
}
if (!is_file($runner)) {
    echo "FAIL phpt: no run-tests.php beside this PHP (php-dev installs it)\n";
    exit(1);
}

$jobs = max(1, (int) (getenv('VELMAR_JOBS') ?: trim((string) shell_exec('nproc'))));
$php = PHP_BINARY;
$cgi = getenv('TEST_PHP_CGI_EXECUTABLE') ?: trim((string) shell_exec('command -v php-cgi'));
// Run from the work folder, so that run-tests names each test under it.
$command = sprintf(
    'cd %s && TEST_PHP_EXECUTABLE=%s TEST_PHP_CGI_EXECUTABLE=%s NO_INTERACTION=1 %s %s -q --no-color -j%d -d %s . 2>&1',
    escapeshellarg($work),
    escapeshellarg($php),
    escapeshellarg($cgi),
    escapeshellarg($php),
    escapeshellarg($runner),
    $jobs,
    escapeshellarg('auto_prepend_file=' . __DIR__ . '/prepend.php')
);
$output = (string) shell_exec($command);
file_put_contents($work . '/run-tests.log', $output);

// run-tests names each test by its file in brackets at the end of its line.
$results = [];
foreach (preg_split('/[\r\n]+/', $output) as $line) {
    $line = preg_replace('/^TEST \d+\/\d+ \[[^]]*\]\s*/', '', $line);
    if (!preg_match('/^(PASS|FAIL|SKIP|BORK|LEAK|XFAIL|WARN)\s.*\[(\S+\.phpt)\](.*)$/', $line, $m)) {
        continue;
    }
    // Named from the folder it ran in, or absolute.
    $test = str_starts_with($m[2], $work . '/') ? substr($m[2], strlen($work) + 1) : preg_replace('#^\./#', '', $m[2]);
    $results[$test] = [$m[1], trim($m[3])];
}

$failed = $failedEarly;
foreach (array_keys($copied) as $test) {
    [$status, $rest] = $results[$test] ?? ['NONE', ''];
    $listed = array_key_exists($test, $differences);
    $name = "phpt/$test";
    if ($status === 'SKIP') {
        echo "SKIP $name: ", $rest === '' ? 'skipped' : ltrim(preg_replace('/^reason:\s*/', '', $rest)), "\n";
    } elseif ($status === 'PASS' && !$listed) {
        echo "PASS $name\n";
    } elseif ($status === 'PASS') {
        echo "FAIL $name: passes, yet tests/polyfill/differences.txt lists it as a difference\n";
        $failed = true;
    } elseif ($status === 'FAIL' && $listed) {
        echo "SKIP $name: documented difference: {$differences[$test]}\n";
    } elseif ($status === 'FAIL') {
        $diff = $work . '/' . substr($test, 0, -5) . '.diff';
        echo "FAIL $name: output differs (", is_file($diff) ? $diff : "see $work/run-tests.log", ")\n";
        $failed = true;
    } else {
        echo "FAIL $name: run-tests gave ", $status === 'NONE' ? 'no result' : $status, " (see $work/run-tests.log)\n";
        $failed = true;
    }
}
exit($failed ? 1 : 0);
