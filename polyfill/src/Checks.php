<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

use Velmar\Polyfill\Checks\Table;
use Velmar\Polyfill\Html\Patterns;

/**
 * The checks a page runs on what a visitor typed (addresses, names, HTML
 * tables) and on where the page runs.
 *
 * The address and name rules are byte classes, every byte of a class free
 * to repeat; 0xA1-0xFE are the EUC-KR lead and trail bytes, so any
 * double-byte Korean character passes where they stand, and letters are
 * ASCII letters in either case whatever locale the script set. No class
 * before a separator holds that separator, so each part ends at the first
 * byte outside its class and nothing is ever tried twice: a pattern of
 * possessive classes judges the text in one pass. Should a run fail all
 * the same, the parts are measured with strspn() instead.
 */
final class Checks
{
    /** ASCII letters and digits and the EUC-KR bytes. */
    private const WORD = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

    /** A text longer than this cannot be judged by the system's matcher. */
    private const LONGEST = 2147483647;

    private static string $high = '';

    private function __construct()
    {
    }

    public static function is_email_lib(mixed ...$args): ?string
    {
        if (\count($args) !== 1) {
            return Host::wrongCount('is_email_lib');
        }
        $text = \is_string($args[0]) ? $args[0] : Host::str($args[0], 'is_email_lib', 1);
        return self::isEmail($text) ? $text : '';
    }

    public static function is_url_lib(mixed ...$args): ?string
    {
        if (\count($args) !== 1) {
            return Host::wrongCount('is_url_lib');
        }
        $text = \is_string($args[0]) ? $args[0] : Host::str($args[0], 'is_url_lib', 1);
        return self::isUrl($text) ? $text : '';
    }

    public static function check_uristr_lib(mixed ...$args): ?int
    {
        if (\count($args) !== 1) {
            return Host::wrongCount('check_uristr_lib');
        }
        $text = \is_string($args[0]) ? $args[0] : Host::str($args[0], 'check_uristr_lib', 1);
        $length = \strlen($text);
        if ($length === 0) {
            return 0;
        }
        // Too long to examine: reported as bad rather than vouched for.
        if ($length > self::LONGEST) {
            return 1;
        }
        $bad = preg_match('/[^A-Za-z0-9\xA1-\xFE_-]/', $text);
        if ($bad === false) {
            $bad = strspn($text, self::WORD . self::high() . '_-') === $length ? 0 : 1;
        }
        return $bad;
    }

    public static function check_filename_lib(mixed ...$args): ?int
    {
        if (\count($args) !== 1) {
            return Host::wrongCount('check_filename_lib');
        }
        $text = \is_string($args[0]) ? $args[0] : Host::str($args[0], 'check_filename_lib', 1);
        $length = \strlen($text);
        if ($length === 0) {
            return 0;
        }
        if ($length > self::LONGEST) {
            return 1;
        }
        // A backslash is allowed: file names may hold one.
        $bad = preg_match('/[^A-Za-z0-9\xA1-\xFE \\\\._%-]|\.\./', $text);
        if ($bad === false) {
            $bad = strspn($text, self::WORD . self::high() . " \\._%-") !== $length || str_contains($text, '..') ? 1 : 0;
        }
        return $bad;
    }

    public static function check_htmltable_lib(mixed ...$args): ?int
    {
        if (\count($args) !== 1) {
            return Host::wrongCount('check_htmltable_lib');
        }
        $text = \is_string($args[0]) ? $args[0] : Host::str($args[0], 'check_htmltable_lib', 1);
        $patterns = Patterns::enter();
        try {
            return Table::check($text, 'check_htmltable_lib');
        } finally {
            Patterns::leave($patterns);
        }
    }

    public static function is_iis_lib(mixed ...$args): ?int
    {
        if ($args) {
            return Host::wrongCount('is_iis_lib');
        }
        return strcasecmp(PHP_SAPI, 'isapi') === 0 ? 1 : 0;
    }

    public static function is_windows_lib(mixed ...$args): ?int
    {
        if ($args) {
            return Host::wrongCount('is_windows_lib');
        }
        return PHP_OS_FAMILY === 'Windows' ? 1 : 0;
    }

    /**
     * The whole text is one address: a local part of words, dots, "_" and
     * "-", one "@", a domain label of words, "_" and "-", a dot, and a rest
     * of ASCII words, dots, "_" and "-". Neither class before the dot holds
     * an "@" or (the label's) a dot, so each part ends at the first byte
     * outside its class.
     */
    public static function isEmail(string $text): bool
    {
        $length = \strlen($text);
        if ($length === 0 || $length > self::LONGEST) {
            return false;
        }
        $found = preg_match('/\A[A-Za-z0-9\xA1-\xFE._-]++@[A-Za-z0-9\xA1-\xFE_-]++\.[A-Za-z0-9._-]++\z/', $text);
        if ($found !== false) {
            return $found === 1;
        }
        $high = self::high();
        $at = strspn($text, self::WORD . $high . '._-');
        if ($at === 0 || $at >= $length || $text[$at] !== '@') {
            return false;
        }
        $label = strspn($text, self::WORD . $high . '_-', $at + 1);
        $dot = $at + 1 + $label;
        if ($label === 0 || $dot >= $length - 1 || $text[$dot] !== '.') {
            return false;
        }
        return strspn($text, self::WORD . '._-', $dot + 1) === $length - $dot - 1;
    }

    /**
     * The whole text is one web address: a scheme of five in any letter
     * case, "://", a host label of words, "_" and "-", a dot, and a rest of
     * address bytes.
     */
    public static function isUrl(string $text): bool
    {
        $length = \strlen($text);
        if ($length === 0 || $length > self::LONGEST) {
            return false;
        }
        $found = preg_match('/\A(?:[hH][tT][tT][pP][sS]?|[fF][tT][pP]|[tT][eE][lL][nN][eE][tT]|[nN][eE][wW][sS]):\/\/'
            . '[A-Za-z0-9\xA1-\xFE_-]++\.[A-Za-z0-9\xA1-\xFE:&#@=_~%?\/.+-]++\z/', $text);
        if ($found !== false) {
            return $found === 1;
        }
        $colon = strpos($text, '://');
        if ($colon === false || $colon > 6) {
            return false;
        }
        $scheme = strtolower(substr($text, 0, $colon));
        if ($scheme !== 'http' && $scheme !== 'https' && $scheme !== 'ftp' && $scheme !== 'telnet' && $scheme !== 'news') {
            return false;
        }
        $high = self::high();
        $start = $colon + 3;
        $label = strspn($text, self::WORD . $high . '_-', $start);
        $dot = $start + $label;
        if ($label === 0 || $dot >= $length - 1 || $text[$dot] !== '.') {
            return false;
        }
        return strspn($text, self::WORD . $high . ':&#@=_~%?/.+-', $dot + 1) === $length - $dot - 1;
    }

    /** The bytes 0xA1 to 0xFE. */
    private static function high(): string
    {
        if (self::$high === '') {
            self::$high = implode('', array_map('chr', range(0xA1, 0xFE)));
        }
        return self::$high;
    }
}
