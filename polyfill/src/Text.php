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

    /** The pair of a UTF-8 particle by its first syllable, for the quick road; 6: 으, which needs 로 after it. */
    private const QUICK_PAIR = ['이' => 0, '가' => 0, '은' => 1, '는' => 1, '을' => 2, '를' => 2, '과' => 3, '와' => 3,
        '아' => 4, '야' => 4, '로' => 5, '으' => 6, '으로' => 5];

    /** The UTF-8 forms of each pair: after a consonant, after a vowel. */
    private const QUICK_FORMS = [['이', '가'], ['은', '는'], ['을', '를'], ['과', '와'], ['아', '야'], ['으로', '로']];

    public static function postposition_lib(mixed ...$args): ?string
    {
        // UTF-8 mode's common cases, answered here: a particle that begins
        // with one of the forms as written and a word that ends in a Hangul
        // syllable, whose own value tells its final consonant, or in ASCII.
        if (($args[2] ?? null) === 1 && \count($args) === 3) {
            $word = $args[0];
            $particle = $args[1];
            if (\is_string($particle) && \is_string($word) && ($w = \strlen($word)) > 0) {
                $k = self::QUICK_PAIR[$particle] ?? self::QUICK_PAIR[substr($particle, 0, 3)] ?? -1;
                if ($k === 6) {
                    $k = substr($particle, 3, 3) === '로' ? 5 : -1;
                }
                if ($k >= 0) {
                    if (\ord($word[$w - 1]) < 0x80) {
                        // A word that ends in ASCII (one character, or two)
                        // ends so in CP949 too: a letter or a digit tells.
                        if ($w === 1 || \ord($word[$w - 2]) < 0x80) {
                            $ending = Korean::endingOf($w === 1 ? $word : substr($word, -2));
                            return self::QUICK_FORMS[$k][$ending === Korean::VOWEL || ($ending === Korean::RIEUL && $k === 5) ? 1 : 0];
                        }
                    } elseif ($w >= 3) {
                        $b0 = \ord($word[$w - 3]);
                        if ($b0 >= 0xE1 && $b0 <= 0xEF) {
                            $b1 = \ord($word[$w - 2]);
                            $b2 = \ord($word[$w - 1]);
                            $u = ($b0 & 0x0F) << 12 | ($b1 & 0x3F) << 6 | ($b2 & 0x3F);
                            if ($u >= 0xAC00 && $u <= 0xD7A3 && ($b1 & 0xC0) === 0x80 && ($b2 & 0xC0) === 0x80) {
                                $final = ($u - 0xAC00) % 28;
                                return self::QUICK_FORMS[$k][$final === 0 || ($final === 8 && $k === 5) ? 1 : 0];
                            }
                        }
                    }
                }
            }
        }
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
