<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

use Velmar\Polyfill\Files\Fetch;
use Velmar\Polyfill\Files\Paths;
use Velmar\Polyfill\Files\PosixPattern;
use Velmar\Polyfill\Files\Quiet;
use Velmar\Polyfill\Files\Report;

/**
 * The files group: byte counts for people, file name extensions, whole
 * files read and written, directory listings and the HTTP fetch.
 *
 * Arguments are converted in the order the extension converts them, so
 * that conversion warnings ("Array to string conversion") come in the
 * same order.
 */
final class Files
{
    private static ?\Closure $quiet = null;

    /** The path getfile_lib read last by its short way, and that file's size then. */
    private static ?string $lastPath = null;
    private static int $lastSize = 0;

    private function __construct()
    {
    }

    public static function human_fsize_lib(mixed ...$args): ?string
    {
        return Report::done(self::human_fsize(...$args), 'human_fsize_lib');
    }

    private static function human_fsize(mixed ...$args): ?string
    {
        $count = \count($args);
        if ($count < 1 || $count > 2) {
            return Host::wrongCount('human_fsize_lib');
        }
        $exact = $count > 1 && Report::flag($args[1]);
        $size = Report::float($args[0]);
        $counted = self::grouped($size);
        if ($size < 1024.0) {
            return $counted . ' Bytes';
        }
        if ($size < 1048576.0) {
            $scaled = $size / 1024.0;
            $unit = ' KB';
        } elseif ($size < 1073741824.0) {
            $scaled = $size / 1048576.0;
            $unit = ' MB';
        } elseif ($size < 1099511627776.0) {
            $scaled = $size / 1073741824.0;
            $unit = ' GB';
        } else {
            $scaled = $size / 1099511627776.0;
            $unit = ' TB';
        }
        $out = self::fixed($scaled, 2) . $unit;
        return $exact ? $out . ' (' . $counted . ' Bytes)' : $out;
    }

    public static function getfiletype_lib(mixed ...$args): string|false|null
    {
        return Report::done(self::getfiletype(...$args), 'getfiletype_lib');
    }

    private static function getfiletype(mixed ...$args): string|false|null
    {
        if (\count($args) !== 1) {
            return Host::wrongCount('getfiletype_lib');
        }
        $name = Report::text($args[0]);
        $dot = strrpos($name, '.');
        return $dot === false ? false : substr($name, $dot + 1);
    }

    public static function getfile_lib(mixed ...$args): string|false|null
    {
        // The common call, a text path with no limit or an integer one (no
        // conversion, so no warning), reads here at once where PHP's own
        // open reaches the very file the extension opens: without
        // open_basedir and without a ":" (no stream wrapper, no "data:"),
        // fopen() expands the path with the same host routine and cache as
        // the extension and opens what that names. What this way does not
        // answer it leaves unseen, to the whole way or to readOpened.
        $count = \count($args);
        if (($count === 1 || ($count === 2 && \is_int($args[1]))) && \is_string($path = $args[0]) && $path !== ''
            && strpbrk($path, ":\0") === false && ini_get('open_basedir') === '') {
            set_error_handler(self::$quiet ??= static fn (): bool => true);
            $file = fopen($path, 'rb');
            if ($file !== false) {
                $limit = $count === 2 ? $args[1] : 0;
                // The size as lseek finds it, for a fraction of fstat()'s
                // cost: one past the end is a place a regular file can be
                // sought to, and its end is the size the file system keeps
                // for it; a block device, whose end is its capacity where
                // fstat() says 0, refuses any place past its end. No end (a
                // pipe), an empty file, a directory's end and more than
                // 1 MB are readOpened's to ask fstat() about.
                //
                // The same file read again is read first and measured after,
                // one system call fewer, with the size it had last time as
                // the length to read: a stream PHP can tell the place of
                // (neither a pipe nor a character device, which a read would
                // drain) gives back what the read would, and the end then
                // says whether that was all the extension reads.
                if ($path === self::$lastPath && ftell($file) === 0) {
                    $want = $limit > 0 && $limit <= self::$lastSize ? $limit : self::$lastSize;
                    $data = fread($file, $want);
                    if (\is_string($data) && fseek($file, 1, SEEK_END) === 0 && ($size = ftell($file) - 1) > 0
                        && $size <= 1 << 20 && \strlen($data) === ($limit > 0 && $limit <= $size ? $limit : $size)) {
                        fclose($file);
                        restore_error_handler();
                        self::$lastSize = $size;
                        return $data;
                    }
                    // Changed since, or no longer a regular file: learnt
                    // afresh next time.
                    self::$lastPath = null;
                } elseif (fseek($file, 1, SEEK_END) === 0 && ($size = ftell($file) - 1) > 0 && $size <= 1 << 20
                    && fseek($file, 0) === 0) {
                    $length = $limit > 0 && $limit <= $size ? $limit : $size;
                    $data = fread($file, $length);
                    if (\is_string($data) && \strlen($data) === $length) {
                        fclose($file);
                        restore_error_handler();
                        self::$lastPath = $path;
                        self::$lastSize = $size;
                        return $data;
                    }
                }
                fseek($file, 0);
                $data = self::readOpened($file, $path, $limit);
                restore_error_handler();
                return $data;
            }
            restore_error_handler();
        }
        return Report::done(self::getfile(...$args), 'getfile_lib');
    }

    private static function getfile(mixed ...$args): string|false|null
    {
        $count = \count($args);
        if ($count < 1 || $count > 2) {
            return Host::wrongCount('getfile_lib');
        }
        $limit = $count > 1 ? Report::int($args[1]) : 0;
        $path = Report::text($args[0]);
        if ($path === '') {
            return false;
        }
        $resolved = Paths::resolve('getfile_lib', $path);
        if ($resolved === null) {
            return false;
        }
        return self::readWhole('getfile_lib', $resolved, $limit);
    }

    public static function putfile_lib(mixed ...$args): ?bool
    {
        return Report::done(self::putfile(...$args), 'putfile_lib');
    }

    private static function putfile(mixed ...$args): ?bool
    {
        $count = \count($args);
        if ($count < 2 || $count > 3) {
            return Host::wrongCount('putfile_lib');
        }
        $append = $count > 2 ? Report::int($args[2]) : 0;
        $path = Report::text($args[0]);
        $text = Report::text($args[1]);
        if ($path === '') {
            return false;
        }
        $resolved = Paths::resolve('putfile_lib', $path);
        if ($resolved === null) {
            return false;
        }
        // The test for an existing file is the file system's own, never an
        // earlier answer PHP keeps.
        clearstatcache(false, $resolved);
        $appending = $append === 1 && file_exists($resolved);
        Quiet::on();
        $file = fopen($resolved, $appending ? 'ab' : 'wb');
        if ($file === false) {
            Quiet::off();
            Report::fatal('putfile_lib', "Can't open " . $resolved . ' in write mode');
        }
        $ok = true;
        if ($appending) {
            $ok = fwrite($file, "\n") === 1;
        }
        if ($ok && $text !== '') {
            $ok = fwrite($file, $text) === \strlen($text);
        }
        if ($ok) {
            $ok = fflush($file);
        }
        $closed = fclose($file);
        Quiet::off();
        if (!$ok || !$closed) {
            Report::fatal('putfile_lib', 'Error writing to file ' . $resolved);
        }
        return null;
    }

    public static function readfile_lib(mixed ...$args): string|false|null
    {
        return Report::done(self::readfile(...$args), 'readfile_lib');
    }

    private static function readfile(mixed ...$args): string|false|null
    {
        $count = \count($args);
        if ($count < 1 || $count > 2) {
            return Host::wrongCount('readfile_lib');
        }
        $useIncludePath = $count > 1 && Report::flag($args[1]);
        $given = Report::text($args[0]);
        $name = trim($given, " \t\n\v\f\r");
        if (\strlen($name) >= 7 && strncasecmp($name, 'http://', 7) === 0) {
            return Fetch::fetch('readfile_lib', $name);
        }
        if ($name === '') {
            Report::warn('readfile_lib', "File/URL  is not found \n");
            return '';
        }
        if ($useIncludePath && $name[0] !== '/') {
            $name = self::inIncludePath((string) ini_get('include_path'), $name);
        }
        $resolved = Paths::resolve('readfile_lib', $name);
        if ($resolved === null) {
            return false;
        }
        clearstatcache(false, $resolved);
        if (!file_exists($resolved)) {
            Report::warn('readfile_lib', 'File/URL ' . $name . " is not found \n");
            return '';
        }
        return self::readWhole('readfile_lib', $resolved, 0);
    }

    public static function filelist_lib(mixed ...$args): array|false|null
    {
        return Report::done(self::filelist(...$args), 'filelist_lib');
    }

    private static function filelist(mixed ...$args): array|false|null
    {
        $count = \count($args);
        if ($count < 1 || $count > 3) {
            return Host::wrongCount('filelist_lib');
        }
        $directory = Report::text($args[0]);
        $selector = $count > 1 ? (Report::text($args[1])) : '';
        $pattern = $count > 2 ? (Report::text($args[2])) : '';
        if ($directory === '') {
            return false;
        }
        $resolved = Paths::resolve('filelist_lib', $directory);
        if ($resolved === null) {
            return false;
        }
        Quiet::on();
        $names = scandir($resolved, SCANDIR_SORT_NONE);
        Quiet::off();
        if ($names === false) {
            Report::fatal('filelist_lib', "Can't open " . $directory . ' directory in read mode');
        }
        $filter = null;
        if ($pattern !== '') {
            // Entries' names are at most 255 bytes (NAME_MAX).
            $filter = PosixPattern::compile($pattern, false, 255);
            if ($filter === null) {
                Report::warn('filelist_lib', 'Problem REGEX compile in PHP');
                return false;
            }
        }
        $kinds = match ($selector) {
            'f' => ['file' => true],
            'd' => ['dir' => true],
            'l' => ['link' => true],
            'fd' => ['file' => true, 'dir' => true],
            'fl' => ['file' => true, 'link' => true],
            'dl' => ['dir' => true, 'link' => true],
            default => null,
        };
        $out = [];
        Quiet::on();
        $prefix = $resolved === '/' ? '/' : $resolved . '/';
        // The pattern first: it costs no system call, and only the names it
        // keeps need their kind asked.
        if ($filter !== null) {
            $names = preg_grep($filter, $names);
        }
        foreach ($names as $name) {
            if ($name === '.' || $name === '..') {
                continue;
            }
            if ($kinds !== null) {
                // filetype() asks without following links, as the listing must.
                $kind = filetype($prefix . $name);
                if ($kind === false || !isset($kinds[$kind])) {
                    continue;
                }
            }
            $out[] = $name;
        }
        Quiet::off();
        return $out;
    }

    /**
     * A file's content up to the size the file system reports when it is
     * opened, at most $limit bytes when that is not 0 and, taken as
     * unsigned, not above the size.
     */
    private static function readWhole(string $function, string $resolved, int $limit): string
    {
        Quiet::on();
        $file = fopen($resolved, 'rb');
        if ($file === false) {
            Quiet::off();
            // What cannot be opened (a socket, a file without read
            // permission) fails as the extension's open does.
            Report::fatal($function, "Can't open " . $resolved . ' in read mode');
        }
        $data = self::readOpened($file, $resolved, $limit);
        Quiet::off();
        return $data;
    }

    /**
     * readWhole's read of a file opened at $path, its PHP warnings and
     * notices held back by the caller; the handle is closed. The size is the
     * open file's own (no answer PHP kept from before).
     *
     * @param resource $file
     */
    private static function readOpened($file, string $path, int $limit): string
    {
        $stat = fstat($file);
        $size = \is_array($stat) && $stat['size'] > 0 ? $stat['size'] : 0;
        $length = $limit > 0 && $limit <= $size ? $limit : $size;
        if ($length === 0) {
            fclose($file);
            return '';
        }
        if ($length > 1 << 20) {
            // A large file goes quicker in file_get_contents' one read.
            fclose($file);
            $data = file_get_contents($path, false, null, 0, $length);
            return \is_string($data) ? $data : '';
        }
        // Reading a directory fails with PHP's notice; the extension's read
        // just comes back empty.
        $data = fread($file, $length);
        while (\is_string($data) && \strlen($data) < $length && !feof($file)) {
            $more = fread($file, $length - \strlen($data));
            if (!\is_string($more) || $more === '') {
                break;
            }
            $data .= $more;
        }
        fclose($file);
        return \is_string($data) ? $data : '';
    }

    /**
     * The first "piece/name" of a ":"-separated include path that exists
     * (pieces "." and "./" skipped); with no ":", a non-empty setting gives
     * "setting/name" unchecked; otherwise the name itself.
     */
    private static function inIncludePath(string $includePath, string $name): string
    {
        if (!str_contains($includePath, ':')) {
            return $includePath === '' ? $name : $includePath . '/' . $name;
        }
        Quiet::on();
        foreach (explode(':', $includePath) as $piece) {
            if ($piece === '.' || $piece === './') {
                continue;
            }
            $candidate = $piece . '/' . $name;
            if (!str_contains($candidate, "\0") && file_exists($candidate)) {
                Quiet::off();
                return $candidate;
            }
        }
        Quiet::off();
        return $name;
    }

    /** A count with thousands separated by ",", no decimals, rounded as printf rounds. */
    private static function grouped(float $value): string
    {
        if (is_nan($value)) {
            return 'nan';
        }
        if (is_infinite($value)) {
            return $value < 0 ? '-inf' : 'inf';
        }
        $digits = sprintf('%.0f', abs($value));
        $length = \strlen($digits);
        if ($length > 3) {
            $head = $length % 3;
            $out = $head ? substr($digits, 0, $head) : '';
            for ($i = $head; $i < $length; $i += 3) {
                $out .= ($out === '' ? '' : ',') . substr($digits, $i, 3);
            }
            $digits = $out;
        }
        return $value < 0 && $digits !== '0' ? '-' . $digits : $digits;
    }

    private static function fixed(float $value, int $decimals): string
    {
        if (is_nan($value)) {
            return 'nan';
        }
        if (is_infinite($value)) {
            return $value < 0 ? '-inf' : 'inf';
        }
        return sprintf('%.' . $decimals . 'F', $value);
    }
}
