<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

use Velmar\Polyfill\Checks\Table;

/**
 * The checks a page runs on what a visitor typed (addresses, names, HTML
 * tables) and on where the page runs.
 *
 * The address and name rules are byte classes: every byte of a class may
 * repeat, so each rule is a few strspn() calls over the text rather than a
 * pattern run. 0xA1-0xFE are the EUC-KR lead and trail bytes, so any
 * double-byte Korean character passes where they stand; letters are ASCII
 * letters in either case, whatever locale the script set.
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
        return strspn($text, self::WORD . self::high() . '_-') === $length ? 0 : 1;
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
        if (strspn($text, self::WORD . self::high() . " \\._%-") !== $length) {
            return 1;
        }
        return str_contains($text, '..') ? 1 : 0;
    }

    public static function check_htmltable_lib(mixed ...$args): ?int
    {
        if (\count($args) !== 1) {
            return Host::wrongCount('check_htmltable_lib');
        }
        $text = \is_string($args[0]) ? $args[0] : Host::str($args[0], 'check_htmltable_lib', 1);
        return Table::check($text, 'check_htmltable_lib');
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
