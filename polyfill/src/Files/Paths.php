<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Files;

use Velmar\Polyfill\Host;

/**
 * Paths a script names, read as PHP's own file functions read them: no NUL
 * byte, made absolute against the working directory with "." and ".."
 * taken out (no link followed), and held to open_basedir.
 */
final class Paths
{
    /** PHP's MAXPATHLEN on Linux. */
    private const MAX_PATH = 4096;

    private function __construct()
    {
    }

    /**
     * The resolved path, or null after the warning that refuses it. The
     * warnings are raised at once: they come from the host's part of the
     * work, which the extension raises as it meets them.
     */
    public static function resolve(string $function, string $path): ?string
    {
        if (str_contains($path, "\0")) {
            Host::warn($function, 'Path must not contain any null bytes');
            return null;
        }
        $expanded = self::expand($path);
        if ($expanded === null) {
            Host::warn($function, 'Path ' . $path . ' cannot be resolved');
            return null;
        }
        if (!self::allowed($function, $expanded)) {
            return null;
        }
        return $expanded;
    }

    /**
     * The absolute form of a path, as PHP expands one: null where PHP gives
     * up (an empty path, one too long).
     */
    public static function expand(string $path): ?string
    {
        $length = \strlen($path);
        if ($length === 0 || $length >= self::MAX_PATH - 1) {
            return null;
        }
        if ($path[0] !== '/') {
            $cwd = getcwd();
            if ($cwd === false) {
                $cwd = '';
            } elseif (\strlen($cwd) + $length + 1 >= self::MAX_PATH - 1) {
                return null;
            }
            $path = $cwd . '/' . $path;
        }
        if (!str_contains($path, '/.') && !str_contains($path, '//') && !str_ends_with($path, '/')) {
            return $path;
        }
        $kept = [];
        foreach (explode('/', $path) as $piece) {
            if ($piece === '' || $piece === '.') {
                continue;
            }
            if ($piece === '..') {
                array_pop($kept);
                continue;
            }
            $kept[] = $piece;
        }
        $out = '/' . implode('/', $kept);
        return \strlen($out) >= self::MAX_PATH ? null : $out;
    }

    /**
     * Whether open_basedir lets the script use the path; PHP's own warning,
     * under the called function's name, when it does not.
     */
    public static function allowed(string $function, string $expanded): bool
    {
        $dirs = (string) ini_get('open_basedir');
        if ($dirs === '') {
            return true;
        }
        // PHP's own check speaks through the function that asked it; its
        // text is taken from there and raised as the called function's.
        error_clear_last();
        $seen = null;
        set_error_handler(static function (int $type, string $message) use (&$seen): bool {
            $seen ??= $message;
            return true;
        });
        try {
            file_exists($expanded);
        } finally {
            restore_error_handler();
        }
        if ($seen === null || !str_contains($seen, 'open_basedir restriction in effect')) {
            return true;
        }
        $text = preg_replace('/^[a-z_]+\(\): /', '', $seen);
        Host::warn($function, (string) $text);
        return false;
    }
}
