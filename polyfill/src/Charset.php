<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

use Velmar\Polyfill\Charset\Engine;

/**
 * The character-set group: UTF-8, numeric character references and naked
 * Unicode. Each function reads its text up to the first NUL byte.
 */
final class Charset
{
    private const NULL_ARGUMENT = "Can't use null value of argument 1";
    private const LONG_AFFIX = "Can't use string over 10 charactors <br />\non unicode start string or end string";

    private function __construct()
    {
    }

    public static function ncrencode_lib(mixed ...$args): ?string
    {
        $n = \count($args);
        if ($n < 1 || $n > 2) {
            return Host::wrongCount('ncrencode_lib');
        }
        $extensionsOnly = $n > 1 && (\is_int($args[1]) ? $args[1] : Host::int($args[1], 'ncrencode_lib', 2)) === 1;
        $text = self::upToNul(\is_string($args[0]) ? $args[0] : Host::str($args[0], 'ncrencode_lib', 1));
        return Engine::ncrEncode($text, $extensionsOnly);
    }

    public static function ncrdecode_lib(mixed ...$args): ?string
    {
        if (\count($args) !== 1) {
            return Host::wrongCount('ncrdecode_lib');
        }
        return Engine::ncrDecode(self::upToNul(\is_string($args[0]) ? $args[0] : Host::str($args[0], 'ncrdecode_lib', 1)));
    }

    public static function uniencode_lib(mixed ...$args): ?string
    {
        $n = \count($args);
        if ($n < 1 || $n > 3) {
            return Host::wrongCount('uniencode_lib');
        }
        $text = self::upToNul(Host::str($args[0], 'uniencode_lib', 1));
        $start = $n > 1 ? self::upToNul(Host::str($args[1], 'uniencode_lib', 2)) : '\\u';
        $end = $n > 2 ? self::upToNul(Host::str($args[2], 'uniencode_lib', 3)) : '';
        if ($text === '') {
            Host::fatal('uniencode_lib', self::NULL_ARGUMENT);
        }
        self::checkAffixes('uniencode_lib', $start, $end);
        return Engine::nakedEncode($text, $start, $end);
    }

    public static function unidecode_lib(mixed ...$args): ?string
    {
        $n = \count($args);
        if ($n < 2 || $n > 4) {
            return Host::wrongCount('unidecode_lib');
        }
        $text = self::upToNul(Host::str($args[0], 'unidecode_lib', 1));
        $name = Host::str($args[1], 'unidecode_lib', 2);
        $start = $n > 2 ? self::upToNul(Host::str($args[2], 'unidecode_lib', 3)) : '\\u';
        $end = $n > 3 ? self::upToNul(Host::str($args[3], 'unidecode_lib', 4)) : '';
        if ($text === '' || $name === '') {
            Host::fatal('unidecode_lib', self::NULL_ARGUMENT);
        }
        $references = Engine::nakedReferencesByName($name);
        if ($references === null) {
            Host::fatal('unidecode_lib', 'Unknown encoding "' . $name . '"');
        }
        self::checkAffixes('unidecode_lib', $start, $end);
        return Engine::nakedDecode($text, $references, $start, $end);
    }

    public static function utf8encode_lib(int $count, mixed $text, mixed $charset): ?string
    {
        if ($count < 1 || $count > 2) {
            return Host::wrongCount('utf8encode_lib');
        }
        $text = self::upToNul(\is_string($text) ? $text : Host::str($text, 'utf8encode_lib', 1));
        // No name, like any name it does not know, means CP949.
        $from = $count > 1 ? Engine::charsetByName(Host::str($charset, 'utf8encode_lib', 2))[0] : Engine::CP949;
        return $text === '' ? '' : Engine::toUtf8($text, $from);
    }

    public static function utf8decode_lib(mixed ...$args): ?string
    {
        if (\count($args) !== 2) {
            return Host::wrongCount('utf8decode_lib');
        }
        $text = self::upToNul(\is_string($args[0]) ? $args[0] : Host::str($args[0], 'utf8decode_lib', 1));
        $name = \is_string($args[1]) ? $args[1] : Host::str($args[1], 'utf8decode_lib', 2);
        if ($text === '' || $name === '') {
            return '';
        }
        [$to, $references] = Engine::charsetByName($name);
        return $references ? Engine::utf8ToEucKr($text) : Engine::fromUtf8($text, $to);
    }

    /** The text up to its first NUL byte, which these functions treat as its end. */
    private static function upToNul(?string $s): string
    {
        $s ??= '';
        $nul = strpos($s, "\0");
        return $nul === false ? $s : substr($s, 0, $nul);
    }

    private static function checkAffixes(string $function, string $start, string $end): void
    {
        if (\strlen($start) > 10 || \strlen($end) > 10) {
            Host::fatal($function, self::LONG_AFFIX);
        }
    }
}
