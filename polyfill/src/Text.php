<?php

declare(strict_types=1);

namespace Velmar\Polyfill;

use Velmar\Polyfill\Charset\Engine;
use Velmar\Polyfill\Text\Korean;

/** The Korean text group: the Hangul test, substrings, postpositions. */
final class Text
{
    private function __construct()
    {
    }

    /** 1 when the text is not empty and its first byte lies in 0xA1-0xFE. */
    public static function is_hangul_lib(int $count, mixed $text): ?int
    {
        if ($count !== 1) {
            return Host::wrongCount('is_hangul_lib');
        }
        $text = \is_string($text) ? $text : (string) Host::str($text, 'is_hangul_lib', 1);
        if ($text === '') {
            return 0;
        }
        $c = \ord($text[0]);
        return $c >= 0xA1 && $c <= 0xFE ? 1 : 0;
    }

    /**
     * What keeps a text from the quick cut: a reference, a byte of
     * 0x80-0xA0, a byte of 0x41-0x7F after one of 0xA1-0xC6. Without them
     * the text is its own work text, no character of it is written as a
     * reference, and its bytes of 0x80 and above are its double-byte
     * material and nothing else is. (The pair is found at its letter, so
     * that the pattern engine stops only at letters, not at every byte of
     * a syllable; the wrapper's own road has passed over the most common
     * titles before this.)
     */
    private const NOT_PLAIN = '/[\x80-\xA0]|(?<=[\xA1-\xC6])[\x41-\x7F]|&#/';

    /** At the offset: an odd number of bytes of 0x80 and above before the next space. */
    private const ODD_TO_SPACE = '/(?:[^\x80-\xFF ]*+[\x80-\xFF][^\x80-\xFF ]*+[\x80-\xFF])*+[^\x80-\xFF ]*+[\x80-\xFF]/A';

    /**
     * Whether the byte at $at of a text without NOT_PLAIN's bytes, one of
     * 0x80 and above, is a trail byte. A word too long for the pattern
     * engine's stack is counted the long way.
     */
    private static function oddToSpace(string $text, int $at): bool
    {
        // The word ends one or two bytes on: its bytes there tell.
        $next = $text[$at + 1] ?? ' ';
        if ($next === ' ') {
            return true;
        }
        if (\ord($next) >= 0x80 && ($text[$at + 2] ?? ' ') === ' ') {
            return false;
        }
        $odd = preg_match(self::ODD_TO_SPACE, $text, offset: $at);
        return $odd === false ? Korean::isTrailByte($text, $at) : $odd === 1;
    }

    public static function substr_lib(int $count, mixed $text, mixed $start, mixed $length, mixed $utf8): string|false|null
    {
        // The common cut, a title to a width: plain CP949, a start and a
        // length that are not negative, a start inside the text.
        if (\is_int($start) && \is_int($length) && \is_string($text) && $start >= 0 && $length > 0
            && ($count === 3 || ($count === 4 && \is_int($utf8) && $utf8 !== 1))
            && $start < ($n = \strlen($text)) && preg_match(self::NOT_PLAIN, $text) === 0) {
            $length = $length < $n - $start ? $length : $n - $start;
            if ($start > 0 && \ord($text[$start]) >= 0x80 && self::oddToSpace($text, $start)) {
                ++$start;
                --$length;
            }
            $end = $start + $length;
            if ($end < $n && \ord($text[$end]) >= 0x80 && self::oddToSpace($text, $end)) {
                ++$length;
            }
            return $length <= 0 ? '' : substr($text, $start, $length);
        }
        if ($count < 2 || $count > 4) {
            return Host::wrongCount('substr_lib');
        }
        $text = \is_string($text) ? $text : (string) Host::str($text, 'substr_lib', 1);
        $start = \is_int($start) ? $start : (int) Host::int($start, 'substr_lib', 2);
        // A null length is no length, as with PHP's own substr(): it is the
        // only way to reach the UTF-8 flag without cutting the text short.
        if ($count < 3 || $length === null) {
            $length = null;
        } else {
            $length = \is_int($length) ? $length : (int) Host::int($length, 'substr_lib', 3);
        }
        $utf8 = $count > 3 && (\is_int($utf8) ? $utf8 : Host::int($utf8, 'substr_lib', 4)) === 1;
        return Korean::substr($text, $start, $length, $utf8);
    }

    /**
     * The quick road's tables, filled as words and particles come: a
     * particle's pair (-1: none the quick road knows), and how a word ends
     * by its last bytes (three of UTF-8, two of CP949), for the words whose
     * last bytes alone tell. Each is emptied when it grows past its bound.
     *
     * @var array<string, int>
     */
    private static array $pairOf = [];
    /** @var array<string, int> */
    private static array $pairOfCp949 = [];
    /** @var array<string, int> */
    private static array $endOf = [];
    /** @var array<string, int> */
    private static array $endOfCp949 = [];

    private const TABLE_BOUND = 20000;

    /** Longer particles are looked up each time: a table keeps its keys alive. */
    private const KEPT_PARTICLE = 24;

    /** The forms of each pair, by how the word ends (vowel, ㄹ, other consonant): UTF-8, CP949. */
    private const FORMS = [
        ['가', '이', '이'], ['는', '은', '은'], ['를', '을', '을'], ['와', '과', '과'], ['야', '아', '아'], ['로', '로', '으로'],
    ];
    private const FORMS_CP949 = [
        ["\xB0\xA1", "\xC0\xCC", "\xC0\xCC"], ["\xB4\xC2", "\xC0\xBA", "\xC0\xBA"], ["\xB8\xA6", "\xC0\xBB", "\xC0\xBB"],
        ["\xBF\xCD", "\xB0\xFA", "\xB0\xFA"], ["\xBE\xDF", "\xBE\xC6", "\xBE\xC6"], ["\xB7\xCE", "\xB7\xCE", "\xC0\xB8\xB7\xCE"],
    ];

    public static function postposition_lib(int $count, mixed $word, mixed $particle, mixed $utf8): ?string
    {
        // The common case: strings, a particle that begins with one of the
        // forms, a word whose last bytes tell how it ends.
        if (\is_string($word) && \is_string($particle)) {
            if ($utf8 === 1) {
                if ($count === 3 && ($k = self::$pairOf[$particle] ?? self::pairOf($particle)) >= 0
                    && ($e = self::$endOf[$tail = substr($word, -3)] ?? self::endOf($tail)) >= 0) {
                    return self::FORMS[$k][$e];
                }
            } elseif ($count === 2 || ($count === 3 && $utf8 === 0)) {
                if (($k = self::$pairOfCp949[$particle] ?? self::pairOfCp949($particle)) >= 0 && $word !== '') {
                    return self::FORMS_CP949[$k][self::$endOfCp949[$tail = substr($word, -2)] ?? self::endOfCp949($tail)];
                }
            }
        }
        if ($count < 2 || $count > 3) {
            return Host::wrongCount('postposition_lib');
        }
        $word = \is_string($word) ? $word : (string) Host::str($word, 'postposition_lib', 1);
        $particle = \is_string($particle) ? $particle : (string) Host::str($particle, 'postposition_lib', 2);
        $utf8 = $count > 2 && (\is_int($utf8) ? $utf8 : Host::int($utf8, 'postposition_lib', 3)) === 1;
        [$form, $fatal] = Korean::postposition($word, $particle, $utf8);
        if ($fatal !== null) {
            Host::fatal('postposition_lib', $fatal);
        }
        return $form;
    }

    /** The pair of a UTF-8 particle by its first syllable, for the quick road; 6: 으, which needs 로 after it. */
    private const QUICK_PAIR = ['이' => 0, '가' => 0, '은' => 1, '는' => 1, '을' => 2, '를' => 2, '과' => 3, '와' => 3,
        '아' => 4, '야' => 4, '로' => 5, '으' => 6, '으로' => 5];

    /** A UTF-8 particle's pair by the form it begins with, or -1. */
    private static function pairOf(string $particle): int
    {
        $k = self::QUICK_PAIR[$particle] ?? self::QUICK_PAIR[substr($particle, 0, 3)] ?? -1;
        if ($k === 6) {
            $k = substr($particle, 3, 3) === '로' ? 5 : -1;
        }
        if (\strlen($particle) > self::KEPT_PARTICLE) {
            return $k;
        }
        if (\count(self::$pairOf) >= self::TABLE_BOUND) {
            self::$pairOf = [];
        }
        return self::$pairOf[$particle] = $k;
    }

    /** A CP949 particle's pair by the form its first four bytes begin with, or -1. */
    private static function pairOfCp949(string $particle): int
    {
        $k = Korean::pairIndex($particle);
        if (\strlen($particle) > self::KEPT_PARTICLE) {
            return $k;
        }
        if (\count(self::$pairOfCp949) >= self::TABLE_BOUND) {
            self::$pairOfCp949 = [];
        }
        return self::$pairOfCp949[$particle] = $k;
    }

    /**
     * How a UTF-8 word ends by its last three bytes, where they tell: a
     * Hangul syllable by its own value, one or two ASCII characters as in
     * CP949, which has them alike; else -1 (the word's other bytes count).
     */
    private static function endOf(string $tail): int
    {
        $w = \strlen($tail);
        $e = -1;
        if ($w > 0 && \ord($tail[$w - 1]) < 0x80) {
            if ($w === 1 || \ord($tail[$w - 2]) < 0x80) {
                $e = self::ending(Korean::endingOf($w === 1 ? $tail : substr($tail, -2)));
            }
        } elseif ($w === 3) {
            $b0 = \ord($tail[0]);
            $b1 = \ord($tail[1]);
            $b2 = \ord($tail[2]);
            $u = ($b0 & 0x0F) << 12 | ($b1 & 0x3F) << 6 | ($b2 & 0x3F);
            if ($b0 >= 0xE1 && $b0 <= 0xEF && ($b1 & 0xC0) === 0x80 && ($b2 & 0xC0) === 0x80 && $u >= 0xAC00 && $u <= 0xD7A3) {
                $final = ($u - 0xAC00) % 28;
                $e = $final === 0 ? 0 : ($final === 8 ? 1 : 2);
            }
        }
        if ($e < 0) {
            return -1;
        }
        if (\count(self::$endOf) >= self::TABLE_BOUND) {
            self::$endOf = [];
        }
        return self::$endOf[$tail] = $e;
    }

    /** How a CP949 word ends by its last two bytes, which alone tell. */
    private static function endOfCp949(string $tail): int
    {
        if (\count(self::$endOfCp949) >= self::TABLE_BOUND) {
            self::$endOfCp949 = [];
        }
        return self::$endOfCp949[$tail] = self::ending(Korean::endingOf($tail));
    }

    /** The column of FORMS for an ending of Korean::endingOf(). */
    private static function ending(int $ending): int
    {
        return match ($ending) {
            Korean::VOWEL => 0,
            Korean::RIEUL => 1,
            default => 2,
        };
    }
}
