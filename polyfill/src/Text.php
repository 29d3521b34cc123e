<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

use Velmar\Polyfill\Text\Korean;

/** The Korean text group: the Hangul test, substrings, postpositions. */
final class Text
{
    private function __construct()
    {
    }

    /** 1 when the text is not empty and its first byte lies in 0xA1-0xFE. */
    public static function is_hangul_lib(mixed ...$args): ?int
    {
        if (\count($args) !== 1) {
            return Host::wrongCount('is_hangul_lib');
        }
        $text = \is_string($args[0]) ? $args[0] : (string) Host::str($args[0], 'is_hangul_lib', 1);
        if ($text === '') {
            return 0;
        }
        $c = \ord($text[0]);
        return $c >= 0xA1 && $c <= 0xFE ? 1 : 0;
    }

    public static function substr_lib(mixed ...$args): string|false|null
    {
        $n = \count($args);
        if ($n < 2 || $n > 4) {
            return Host::wrongCount('substr_lib');
        }
        $text = \is_string($args[0]) ? $args[0] : (string) Host::str($args[0], 'substr_lib', 1);
        $start = \is_int($args[1]) ? $args[1] : (int) Host::int($args[1], 'substr_lib', 2);
        // A null length is no length, as with PHP's own substr(): it is the
        // only way to reach the UTF-8 flag without cutting the text short.
        $length = null;
        if ($n > 2 && $args[2] !== null) {
            $length = \is_int($args[2]) ? $args[2] : (int) Host::int($args[2], 'substr_lib', 3);
        }
        $utf8 = $n > 3 && (\is_int($args[3]) ? $args[3] : Host::int($args[3], 'substr_lib', 4)) === 1;
        return Korean::substr($text, $start, $length, $utf8);
    }

    public static function postposition_lib(mixed ...$args): ?string
    {
        $n = \count($args);
        if ($n < 2 || $n > 3) {
            return Host::wrongCount('postposition_lib');
        }
        $word = \is_string($args[0]) ? $args[0] : (string) Host::str($args[0], 'postposition_lib', 1);
        $particle = \is_string($args[1]) ? $args[1] : (string) Host::str($args[1], 'postposition_lib', 2);
        $utf8 = $n > 2 && (\is_int($args[2]) ? $args[2] : Host::int($args[2], 'postposition_lib', 3)) === 1;
        [$form, $fatal] = Korean::postposition($word, $particle, $utf8);
        if ($fatal !== null) {
            Host::fatal('postposition_lib', $fatal);
        }
        return $form;
    }
}
