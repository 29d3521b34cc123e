<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Files;

use Velmar\Polyfill\Host;

/**
 * A call's arguments and reports the way the extension's binding handles a
 * conversion that throws (an object without __toString, a __toString that
 * throws): the text counts as empty, the call does its work, raises none of
 * its own warnings, and the exception reaches the script once the call
 * returns. A fatal error ends the script first, after PHP's report of the
 * exception that was still pending.
 */
final class Report
{
    private static ?\Throwable $pending = null;

    private function __construct()
    {
    }

    /** An argument as a text. */
    public static function text(mixed $v): string
    {
        if (\is_string($v)) {
            return $v;
        }
        try {
            return (string) $v;
        } catch (\Throwable $e) {
            self::$pending ??= $e;
            // What the conversion gives past a warning the handler threw at;
            // an object that has no text gives none.
            if (\is_array($v)) {
                return 'Array';
            }
            if (\is_float($v)) {
                return is_nan($v) ? 'NAN' : ($v > 0 ? 'INF' : '-INF');
            }
            return '';
        }
    }

    /**
     * An argument as an integer. A warning of the conversion itself (an
     * object, a float no integer holds) that the script's handler turns
     * into an exception is held the same way; the value is then the one
     * the conversion gives past its warning.
     */
    public static function int(mixed $v): int
    {
        if (\is_int($v)) {
            return $v;
        }
        try {
            return (int) $v;
        } catch (\Throwable $e) {
            self::$pending ??= $e;
            return \is_object($v) ? 1 : 0;
        }
    }

    public static function float(mixed $v): float
    {
        if (\is_float($v)) {
            return $v;
        }
        try {
            return (float) $v;
        } catch (\Throwable $e) {
            self::$pending ??= $e;
            return \is_object($v) ? 1.0 : 0.0;
        }
    }

    public static function flag(mixed $v): bool
    {
        return self::int($v) !== 0;
    }

    public static function warn(string $function, string $message): void
    {
        if (self::$pending === null) {
            Host::warn($function, $message);
        }
    }

    public static function fatal(string $function, string $message): never
    {
        $e = self::$pending;
        self::$pending = null;
        if ($e !== null) {
            self::placeAtCall($e, $function);
            // PHP reports an exception still pending at a fatal error past
            // the script's error handler.
            set_error_handler(null);
            trigger_error('Uncaught ' . $e . "\n  thrown", E_USER_WARNING);
        }
        Host::fatal($function, $message, $e);
    }

    /** The call's result, or the exception a conversion threw during it. */
    public static function done(mixed $result, string $function): mixed
    {
        $e = self::$pending;
        if ($e !== null) {
            self::$pending = null;
            self::placeAtCall($e, $function);
            throw $e;
        }
        return $result;
    }

    /**
     * The exception as the script would see it from the extension: raised
     * at the script's call of the function, its stack without the
     * polyfill's own frames (an error handler's frame, which the engine
     * called, stays, with the place of the warning it was handed).
     */
    private static function placeAtCall(\Throwable $e, string $function): void
    {
        $trace = $e->getTrace();
        $call = null;
        foreach ($trace as $i => $frame) {
            if (!isset($frame['class']) && strcasecmp($frame['function'] ?? '', $function) === 0) {
                $call = $i;
                break;
            }
        }
        if ($call === null || !isset($trace[$call]['file'])) {
            return;
        }
        $file = $trace[$call]['file'];
        $line = (int) ($trace[$call]['line'] ?? 0);
        $here = \dirname(__DIR__, 2) . DIRECTORY_SEPARATOR;
        $kept = [];
        foreach ($trace as $i => $frame) {
            if ($i >= $call) {
                $kept[] = $frame;
                continue;
            }
            if (str_starts_with($frame['class'] ?? '', 'Velmar\\Polyfill\\')) {
                continue;
            }
            // A handler's frame: from the script's side the engine called it,
            // for a warning that came from the call.
            if (isset($frame['file']) && str_starts_with($frame['file'], $here)) {
                unset($frame['file'], $frame['line']);
            }
            if (isset($frame['args'][2], $frame['args'][3]) && \is_string($frame['args'][2])
                && str_starts_with($frame['args'][2], $here)) {
                $frame['args'][2] = $file;
                $frame['args'][3] = $line;
            }
            $kept[] = $frame;
        }
        $origin = new \ReflectionClass($e instanceof \Error ? \Error::class : \Exception::class);
        $fileAt = $e->getFile();
        if (str_starts_with($fileAt, $here)) {
            $origin->getProperty('file')->setValue($e, $file);
            $origin->getProperty('line')->setValue($e, $line);
        }
        $origin->getProperty('trace')->setValue($e, $kept);
    }
}
