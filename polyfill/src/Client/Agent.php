<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Client;

use Velmar\Polyfill\Host;
use Velmar\Polyfill\Html\Patterns;

/**
 * Browser, family, platform, version and language read from a User-Agent
 * text. The first rule whose substring test holds decides every key; the
 * tests are case-sensitive, the version patterns are not. A version
 * pattern that does not match leaves the whole text as the version, and so
 * does a run that fails (with a warning).
 */
final class Agent
{
    private const LOWER = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r',
        's', 't', 'u', 'v', 'w', 'x', 'y', 'z'];

    private function __construct()
    {
    }

    /** @return array<string, string> keys in the order of their rule */
    public static function info(string $a): array
    {
        if (str_contains($a, 'MSIE')) {
            // "5.5b1" is reported as "5.51": build letters are dropped.
            $version = str_replace(self::LOWER, '', self::cut('/Mo.+MSIE ([^;]+);.+/i', $a));
            return ['br' => 'MSIE', 'co' => 'msie', 'os' => self::first($a, ['NT' => 'NT', 'Win' => 'WIN']), 'vr' => $version];
        }
        if (str_contains($a, 'Opera')) {
            return [
                'br' => 'OPERA',
                'co' => 'msie',
                'os' => self::first($a, ['Linux' => 'LINUX', '2000' => 'NT', 'XP' => 'NT', 'Win' => 'WIN']),
                'vr' => self::cut('/Opera\/([0-9.]+).*/i', $a),
                'ln' => self::first($a, ['[ko]' => 'ko', '[en]' => 'en'], 'other'),
            ];
        }
        if ((str_contains($a, 'Gecko') || str_contains($a, 'Galeon')) && !str_contains($a, 'Netscape')) {
            // The fifth field inside the first parentheses holds "rv:x.y".
            $field = self::cut('/Mozi[^(]+\([^;]+;[^;]+;[^;]+;[^;]+;([^)]+)\).*/i', $a);
            return [
                'br' => 'MOZL',
                'co' => 'mozilla',
                'os' => self::first($a, ['NT' => 'NT', 'Win' => 'WIN', 'Linux' => 'LINUX']),
                'vr' => self::cut('/rv:| /i', $field, ''),
                'ln' => self::first($a, ['en-US' => 'en', 'ko-KR' => 'ko'], 'other'),
            ];
        }
        if (str_contains($a, 'Konqueror')) {
            return [
                'br' => 'KONQ',
                'co' => 'mozilla',
                'os' => self::first($a, ['Linux' => 'LINUX', 'FreeBSD' => 'FreeBSD']),
                'vr' => self::cut('/.*Konqueror\/([0-9.]+).*/i', $a),
            ];
        }
        if (str_contains($a, 'Lynx')) {
            return ['br' => 'LYNX', 'co' => 'TextBR', 'vr' => self::cut('/Lynx\/([^ ]+).*/i', $a)];
        }
        if (str_contains($a, 'w3m')) {
            return ['br' => 'W3M', 'co' => 'TextBR', 'vr' => self::cut('/w3m\/([0-9.]+).*/i', $a)];
        }
        if (str_contains($a, 'Links')) {
            return [
                'br' => 'LINKS',
                'co' => 'TextBR',
                'os' => self::first($a, ['Linux' => 'LINUX', 'FreeBSD' => 'FreeBSD']),
                'vr' => self::cut('/Links \(([^;]+);.*/i', $a),
            ];
        }
        if (str_contains($a, 'Mozilla')) {
            return [
                'br' => 'NS',
                'co' => 'mozilla',
                'os' => self::first($a, ['NT' => 'NT', 'Win' => 'WIN', 'Linux' => 'LINUX']),
                'ln' => self::first($a, ['[ko]' => 'ko', '[en]' => 'en'], 'other'),
                'vr' => str_contains($a, 'Gecko') ? '6' : '4',
            ];
        }
        return ['br' => 'OTHER', 'co' => 'OTHER'];
    }

    /** The value of the first needle found in the text, else the fallback. */
    private static function first(string $a, array $choices, string $fallback = 'OTHER'): string
    {
        foreach ($choices as $needle => $value) {
            if (str_contains($a, (string) $needle)) {
                return $value;
            }
        }
        return $fallback;
    }

    /**
     * The pattern's matches replaced (by the first group unless told), which
     * leaves only the captured version where the pattern spans the rest of
     * the text.
     */
    private static function cut(string $pattern, string $text, string $replacement = '\1'): string
    {
        $out = Patterns::replace($pattern, $replacement, $text);
        if ($out === null) {
            Host::warn('agentinfo_lib', preg_last_error_msg());
            return $text;
        }
        return $out;
    }
}
