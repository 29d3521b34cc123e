<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

/** The two functions that report the build, as the extension reports its own. */
final class Module
{
    /** The extension's version and build number this polyfill answers for. */
    public const VERSION = '0.0.5';
    public const BUILDNO = '200303020505';

    private function __construct()
    {
    }

    // Both take no arguments and ignore any they are given.
    public static function buildno_lib(mixed ...$args): string
    {
        return self::BUILDNO;
    }

    public static function version_lib(mixed ...$args): string
    {
        return self::VERSION;
    }
}
