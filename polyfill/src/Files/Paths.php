<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Files;

/**
 * Paths a script names, read as PHP's own file functions read them: no NUL
 * byte, made absolute against the working directory with links followed
 * as far as the path exists, and held to open_basedir.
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
            Report::warn($function, 'Path must not contain any null bytes');
            return null;
        }
        $expanded = self::expand($path);
        if ($expanded === null) {
            Report::warn($function, 'Path ' . $path . ' cannot be resolved');
            return null;
        }
        if (!self::allowed($function, $expanded)) {
            return null;
        }
        return $expanded;
    }

    /**
     * The absolute form of a path, as PHP expands one for its file
     * functions: links resolved as far as the path exists, what does not
     * exist taken apart by its text, a trailing slash kept; null where PHP
     * gives up (an empty path, one too long, a file used as a directory,
     * a broken link on the way).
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
        $slash = $path[\strlen($path) - 1] === '/';
        if (!$slash) {
            // Where the whole path exists the answer is realpath's, which
            // warns only under open_basedir.
            $quiet = ini_get('open_basedir') !== '';
            if ($quiet) {
                Quiet::on();
            }
            $real = realpath($path);
            if ($quiet) {
                Quiet::off();
            }
            if (\is_string($real)) {
                return $real;
            }
        }
        $links = 0;
        $dir = null;
        Quiet::on();
        try {
            $out = self::walk($path, true, false, $links, $dir);
        } finally {
            Quiet::off();
        }
        if ($out === null) {
            return null;
        }
        if ($slash && $out[\strlen($out) - 1] !== '/') {
            if (\strlen($out) >= self::MAX_PATH - 1) {
                return null;
            }
            $out .= '/';
        }
        return $out;
    }

    /**
     * PHP's walk over an absolute path from its end: the last piece is
     * asked about first, its links followed, then the rest the same way;
     * a piece that does not exist stays as it is written.
     */
    private static function walk(string $p, bool $resolve, bool $isDir, int &$links, ?bool &$linkIsDir): ?string
    {
        for (;;) {
            $len = \strlen($p);
            if ($len <= 1) {
                $linkIsDir = true;
                return '/';
            }
            $i = strrpos($p, '/') + 1;
            if ($i === $len || ($i + 1 === $len && $p[$i] === '.')) {
                $p = substr($p, 0, $i - 1);
                $isDir = true;
                continue;
            }
            if ($i + 2 === $len && $p[$i] === '.' && $p[$i + 1] === '.') {
                $linkIsDir = true;
                if ($i <= 2) {
                    return '/';
                }
                $none = null;
                $up = self::walk(substr($p, 0, $i - 1), $resolve, true, $links, $none);
                if ($up === null) {
                    return null;
                }
                $cut = strrpos($up, '/');
                return $cut === 0 || $cut === false ? '/' : substr($up, 0, $cut);
            }
            $save = $resolve;
            $st = false;
            if ($save) {
                $st = lstat($p);
                if ($st === false) {
                    $save = false;
                }
            }
            if ($save && ($st['mode'] & 0170000) === 0120000) {
                $target = readlink($p);
                if (++$links > 127 || $target === false || $target === '') {
                    return null;
                }
                $directory = null;
                if ($target[0] === '/') {
                    $out = self::walk($target, $resolve, $isDir, $links, $directory);
                } else {
                    if ($i + \strlen($target) >= self::MAX_PATH - 1) {
                        return null;
                    }
                    $out = self::walk(substr($p, 0, $i) . $target, $resolve, $isDir, $links, $directory);
                }
                $linkIsDir = $directory;
                return $out === null || ($isDir && $directory !== true) ? null : $out;
            }
            if ($save) {
                $directory = ($st['mode'] & 0170000) === 0040000;
                $linkIsDir = $directory;
                if ($isDir && !$directory) {
                    return null;
                }
            }
            if ($i <= 2) {
                $head = '/';
            } else {
                $none = null;
                $head = self::walk(substr($p, 0, $i - 1), $resolve, true, $links, $none);
                if ($head === null) {
                    return null;
                }
                if ($head !== '/') {
                    $head .= '/';
                }
            }
            $out = $head . substr($p, $i);
            return \strlen($out) >= self::MAX_PATH ? null : $out;
        }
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
        Report::warn($function, (string) $text);
        return false;
    }
}
