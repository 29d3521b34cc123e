<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Files;

/**
 * Silence around a PHP function whose failure the polyfill reports in the
 * extension's own words. "@" alone is not enough: a script's error handler
 * still sees what "@" hides, where the extension raises nothing.
 */
final class Quiet
{
    private static ?\Closure $ignore = null;

    private function __construct()
    {
    }

    public static function on(): void
    {
        set_error_handler(self::$ignore ??= static fn (): bool => true);
    }

    public static function off(): void
    {
        restore_error_handler();
    }
}
