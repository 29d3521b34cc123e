<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Html;

/**
 * Pattern runs with the rules the functions' patterns are written for.
 *
 * Letters and [[:alnum:]] mean ASCII letters in either case: PHP builds its
 * pattern tables from the locale a script set with setlocale(), where a
 * single-byte charset would make letters of some bytes above 0x7F, so the
 * work runs under the C locale and the script's comes back after it. The
 * locales PHP itself starts in, and the UTF-8 ones, give the same tables as
 * C and are left alone.
 *
 * A run that outgrows PHP's JIT stack is repeated without the JIT, as the
 * extension repeats it, so that a deep but legitimate match fails only
 * where the interpreter's own limits stop it.
 */
final class Patterns
{
    private function __construct()
    {
    }

    /** The locale to give back after the work, or null when none needs changing. */
    public static function enterCLocale(): ?string
    {
        $locale = setlocale(LC_CTYPE, '0');
        if ($locale === false || $locale === 'C' || $locale === 'POSIX' || $locale === 'C.UTF-8' || $locale === 'C.utf8') {
            return null;
        }
        setlocale(LC_CTYPE, 'C');
        return $locale;
    }

    public static function leaveCLocale(?string $locale): void
    {
        if ($locale !== null) {
            setlocale(LC_CTYPE, $locale);
        }
    }

    /**
     * preg_replace() of one pattern or a list in turn; null when a run
     * failed, with preg_last_error_msg() saying why.
     *
     * @param string|list<string> $pattern
     * @param string|list<string> $replacement
     */
    public static function replace(string|array $pattern, string|array $replacement, string $subject): ?string
    {
        $out = preg_replace($pattern, $replacement, $subject);
        if ($out === null && preg_last_error() === PREG_JIT_STACKLIMIT_ERROR) {
            return self::replaceWithoutJit($pattern, $replacement, $subject);
        }
        return $out;
    }

    /**
     * PHP compiles a pattern once and keeps it; a line feed after the
     * modifiers, which PHP skips, names a second copy that is compiled
     * while the JIT is off.
     */
    private static function replaceWithoutJit(string|array $pattern, string|array $replacement, string $subject): ?string
    {
        $plain = \is_array($pattern) ? array_map(static fn (string $p): string => $p . "\n", $pattern) : $pattern . "\n";
        $jit = ini_get('pcre.jit');
        ini_set('pcre.jit', '0');
        try {
            return preg_replace($plain, $replacement, $subject);
        } finally {
            ini_set('pcre.jit', (string) $jit);
        }
    }
}
