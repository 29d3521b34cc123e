<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Html;

use Velmar\Polyfill\Host;

/**
 * The arguments of a call converted the way the extension converts them
 * when one conversion fails.
 *
 * The extension converts every argument before its work. A conversion
 * that throws (an object without __toString, a __toString that throws, an
 * error handler that throws on "Array to string conversion") leaves the
 * exception pending: the argument reads as "" ("Array" for an array), the
 * other arguments are still converted, the work is still done (its output
 * written), its warnings are dropped, and the exception reaches the script
 * when the function returns, in place of the result and of the script's
 * end. While it is pending PHP calls no error handler for the warnings of
 * the later conversions (without a handler they are shown as usual).
 *
 * The common call, whose arguments are strings and integers already, never
 * comes here.
 */
final class Arguments
{
    /** @var list<string|int> the converted arguments */
    public array $values = [];

    public ?\Throwable $pending = null;

    /**
     * @param list<mixed> $args
     * @param string $kinds one letter per argument to convert: "s" a text, "i" an integer
     */
    public function __construct(array $args, string $kinds)
    {
        $count = \strlen($kinds);
        for ($i = 0; $i < $count; ++$i) {
            $this->values[] = $this->convert($args[$i], $kinds[$i]);
        }
    }

    /** Throws the pending exception, if any. */
    public function rethrow(): void
    {
        if ($this->pending !== null) {
            throw $this->pending;
        }
    }

    private function convert(mixed $v, string $kind): string|int
    {
        if ($kind === 's' ? \is_string($v) : \is_int($v)) {
            return $v;
        }
        if ($this->pending !== null) {
            return self::whilePending($v, $kind);
        }
        try {
            return $kind === 's' ? (string) Host::str($v) : (int) Host::int($v);
        } catch (\Throwable $e) {
            $this->pending = $e;
            return self::silently($v, $kind);
        }
    }

    /** The value a conversion gives whatever it raises. */
    private static function silently(mixed $v, string $kind): string|int
    {
        set_error_handler(static fn (): bool => true);
        try {
            return $kind === 's' ? (string) $v : (int) $v;
        } catch (\Throwable) {
            return $kind === 's' ? '' : 0;
        } finally {
            restore_error_handler();
        }
    }

    private static function whilePending(mixed $v, string $kind): string|int
    {
        $handler = set_error_handler(static fn (): bool => true);
        restore_error_handler();
        if ($handler !== null) {
            return self::silently($v, $kind);
        }
        try {
            return $kind === 's' ? (string) $v : (int) $v;
        } catch (\Throwable) {
            return $kind === 's' ? '' : 0;
        }
    }
}
