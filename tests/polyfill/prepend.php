<?php
// auto_prepend_file for running scripts against the polyfill from the
// checkout, with no Composer: the autoloader Composer would make from
// polyfill/composer.json, then the functions.
declare(strict_types=1);

spl_autoload_register(static function (string $class): void {
    $prefix = 'Velmar\\Polyfill\\';
    if (strncmp($class, $prefix, strlen($prefix)) !== 0) {
        return;
    }
    $file = dirname(__DIR__, 2) . '/polyfill/src/' . str_replace('\\', '/', substr($class, strlen($prefix))) . '.php';
    if (is_file($file)) {
        require $file;
    }
});
require dirname(__DIR__, 2) . '/polyfill/bootstrap.php';
