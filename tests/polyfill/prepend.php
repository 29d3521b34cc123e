<?php
// auto_prepend_file for running scripts against the polyfill from the
// checkout, with no Composer: the autoloader Composer would make from
// polyfill/composer.json, then the functions.
declare(strict_types=1);

// The checkout's polyfill, or a copy beside this file (the phpt run puts
// one inside a test's folder where open_basedir allows nothing else).
$velmarPolyfill = is_dir(__DIR__ . '/polyfill') ? __DIR__ . '/polyfill' : dirname(__DIR__, 2) . '/polyfill';
spl_autoload_register(static function (string $class) use ($velmarPolyfill): void {
    $prefix = 'Velmar\\Polyfill\\';
    if (strncmp($class, $prefix, strlen($prefix)) !== 0) {
        return;
    }
    $file = $velmarPolyfill . '/src/' . str_replace('\\', '/', substr($class, strlen($prefix))) . '.php';
    if (is_file($file)) {
        require $file;
    }
});
require $velmarPolyfill . '/bootstrap.php';
unset($velmarPolyfill);
