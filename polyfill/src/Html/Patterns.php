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
 * extension repeats it (past a larger stack of its own), so that a deep but
 * legitimate match fails only where the interpreter's own limits stop it.
 */
final class Patterns
{
    private function __construct()
    {
    }

    /**
     * Sets up a call's pattern work; what it returns goes to leave() when
     * the work is done. The extension always runs its patterns with the
     * JIT, whose count of pcre.backtrack_limit is not the interpreter's,
     * so where a script turned PHP's JIT off it is on for the call.
     *
     * @return array{?string, bool}|null null when nothing was changed
     */
    public static function enter(): ?array
    {
        $locale = setlocale(LC_CTYPE, '0');
        $keepLocale = $locale === false || $locale === 'C' || $locale === 'POSIX' || $locale === 'C.UTF-8' || $locale === 'C.utf8';
        $jitOff = !ini_get('pcre.jit') && PCRE_JIT_SUPPORT;
        if ($keepLocale && !$jitOff) {
            return null;
        }
        if (!$keepLocale) {
            setlocale(LC_CTYPE, 'C');
        }
        if ($jitOff) {
            ini_set('pcre.jit', '1');
        }
        return [$keepLocale ? null : $locale, $jitOff];
    }

    /** @param array{?string, bool}|null $state what enter() returned */
    public static function leave(?array $state): void
    {
        if ($state === null) {
            return;
        }
        if ($state[0] !== null) {
            setlocale(LC_CTYPE, $state[0]);
        }
        if ($state[1]) {
            ini_set('pcre.jit', '0');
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
        ini_set('pcre.jit', '0');
        try {
            return preg_replace($plain, $replacement, $subject);
        } finally {
            ini_set('pcre.jit', '1');
        }
    }
}
