<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Text;

use Velmar\Polyfill\Charset\Engine;

/**
 * Korean text in EUC-KR/CP949: substrings that never split a double-byte
 * character, and the choice between the two forms of a postposition.
 *
 * Positions and lengths count bytes of the CP949 form of the text. Texts
 * given in UTF-8, or in CP949 with numeric character references, are
 * brought to plain CP949 first and the answer is brought back to the form
 * they had.
 */
final class Korean
{
    /**
     * Six particles with two forms each, selected by either form at the
     * start of the particle: CP949 after a consonant, after a vowel, the
     * same in UTF-8, and whether ㄹ takes the after-vowel form (물로).
     */
    private const PAIRS = [
        ["\xC0\xCC", "\xB0\xA1", '이', '가', false],
        ["\xC0\xBA", "\xB4\xC2", '은', '는', false],
        ["\xC0\xBB", "\xB8\xA6", '을', '를', false],
        ["\xB0\xFA", "\xBF\xCD", '과', '와', false],
        ["\xBE\xC6", "\xBE\xDF", '아', '야', false],
        ["\xC0\xB8\xB7\xCE", "\xB7\xCE", '으로', '로', true],
    ];

    public const VOWEL = 0;
    public const RIEUL = 1;
    public const OTHER_CONSONANT = 2;

    /** At most this much of an unknown particle's CP949 form is shown, in whole characters. */
    private const SHOWN_PARTICLE = 7;

    private function __construct()
    {
    }

    // ---- Substrings ---------------------------------------------------------

    /** The substring, or false where the start lies at or beyond the end. */
    public static function substr(string $text, int $start, ?int $length, bool $utf8): string|false
    {
        $work = self::workText(self::within($text, $start, $length, $utf8), $utf8);
        $n = \strlen($work);
        $len = $length ?? $n;
        if ($start < 0) {
            $start += $n;
            if ($start < 0) {
                $start = 0;
            }
        }
        if ($start >= $n) {
            return false;
        }
        if ($len < 0) {
            $len += $n - $start;
            if ($len < 0) {
                $len = 0;
            }
        }
        if ($len > $n - $start) {
            $len = $n - $start;
        }
        // A start on a trail byte moves to the next character; the end stays.
        if (self::isTrailByte($work, $start)) {
            ++$start;
            --$len;
        }
        // An end on a trail byte takes the whole character it falls into.
        // (After the start moved from a trail byte with nothing to take,
        // this judges that same byte again and brings the length back to 0.)
        if (self::isTrailByte($work, $start + $len)) {
            ++$len;
        }
        if ($len <= 0) {
            return '';
        }
        $piece = substr($work, $start, $len);
        return $utf8 ? Engine::toUtf8($piece, Engine::CP949) : Engine::ncrEncode($piece, true);
    }

    /** The text in plain CP949: converted from UTF-8, or with its references decoded. */
    private static function workText(string $text, bool $utf8): string
    {
        return $utf8 ? Engine::fromUtf8($text, Engine::CP949) : Engine::ncrDecode($text);
    }

    /**
     * As much of the text as a cut from a start and a length that are not
     * negative can look at: everything up to the first space after the
     * bytes that hold the cut's end and one more (where the trail test
     * stops), or all of it. No character of the input is shorter in CP949
     * than a sixth of its bytes (a reference: a quarter), so six (four)
     * bytes of input a byte of the cut cover it. The part is cut at a space
     * that ends a character in either form, and the CP949 form of the part
     * is the start of the whole text's.
     */
    private static function within(string $text, int $start, ?int $length, bool $utf8): string
    {
        $n = \strlen($text);
        if ($length === null || $start < 0 || $length < 0 || $start >= $n || $length >= $n - $start) {
            return $text;
        }
        $reach = ($utf8 ? 6 : 4) * ($start + $length + 1);
        for ($at = $reach; $at < $n; ++$at) {
            $at = strpos($text, ' ', $at);
            if ($at === false) {
                return $text;
            }
            // A space inside a reference ("&# 4403;") ends nothing.
            if ($utf8 || !str_contains(substr($text, max(0, $at - 7), min($at, 7)), '&')) {
                return substr($text, 0, $at);
            }
        }
        return $text;
    }

    /**
     * Whether the byte at $position is judged the second byte of a
     * double-byte character, looking only rightwards to the end of the word
     * (the first space at or after it): from a lead byte an even number of
     * double-byte bytes remains in the word, from a trail byte an odd one.
     * A byte of 0x80 and above is such material, and so is a letter
     * (0x41-0x7F) after a byte of 0x81-0xC6, which takes it as its trail.
     */
    public static function isTrailByte(string $buffer, int $position): bool
    {
        $n = \strlen($buffer);
        if ($position === 0 || $position >= $n) {
            return false;
        }
        $byte = \ord($buffer[$position]);
        if ($byte < 0x80) {
            $before = \ord($buffer[$position - 1]);
            if ($byte < 0x41 || $before < 0x81 || $before > 0xC6) {
                return false;
            }
        }
        // The word runs to the first space. Its copy starts one byte early,
        // for the test of its first byte; that byte itself counts only by
        // the first of the two rules, and is taken off again. (An offset
        // would have preg_match_all() collect every match.)
        $space = strpos($buffer, ' ', $position);
        $word = substr($buffer, $position - 1, ($space === false ? $n : $space) - $position + 1);
        $count = preg_match_all('/[\x80-\xFF]|(?<=[\x81-\xC6])[\x41-\x7F]/', $word);
        if ($count === false) {
            // Patterns limited below what even this one needs: count by hand.
            $count = 0;
            $last = \strlen($word);
            for ($i = 1; $i < $last; ++$i) {
                $b = \ord($word[$i]);
                $a = \ord($word[$i - 1]);
                $count += $b >= 0x80 || ($b >= 0x41 && $a >= 0x81 && $a <= 0xC6) ? 1 : 0;
            }
        } elseif (\ord($word[0]) >= 0x80) {
            --$count;
        }
        return ($count & 1) === 1;
    }

    // ---- Postpositions --------------------------------------------------------

    /**
     * The form of the particle that fits the word, in CP949, or in UTF-8
     * in UTF-8 mode; a string of the fatal error's message where there is
     * none (an empty particle, an unknown one, an empty word, in that order).
     *
     * @return array{0: ?string, 1: ?string} [form, fatal message]
     */
    public static function postposition(string $word, string $particle, bool $utf8): array
    {
        if ($utf8) {
            // The common case: a particle that begins with one of the forms
            // as written and a word that ends in a Hangul syllable, whose
            // own value tells its final consonant.
            $pair = self::findPair($particle, true);
            if ($pair !== null && ($u = self::lastSyllable($word)) !== 0) {
                return [self::formFor($pair, self::syllableEnding($u), true), null];
            }
        }
        if ($particle === '') {
            return [null, "Don't exists postposition\n"];
        }
        $pair = self::particlePair($particle, $utf8);
        if ($pair === null) {
            return [null, self::particleShown($particle, $utf8) . " is not korean postposition\n"];
        }
        if ($word === '') {
            return [null, "String is too short\n"];
        }
        return [self::formFor($pair, self::endingOf(self::wordTail($word, $utf8)), $utf8), null];
    }

    /** The place in PAIRS of a CP949 particle's pair (by its first four bytes), or -1. */
    public static function pairIndex(string $particle): int
    {
        $pair = self::findPair(substr($particle, 0, 4), false);
        return $pair === null ? -1 : (int) array_search($pair, self::PAIRS, true);
    }

    /** @return array{string, string, string, string, bool}|null */
    private static function findPair(string $start, bool $utf8): ?array
    {
        foreach (self::PAIRS as $pair) {
            if ($utf8 ? str_starts_with($start, $pair[2]) || str_starts_with($start, $pair[3])
                : str_starts_with($start, $pair[0]) || str_starts_with($start, $pair[1])) {
                return $pair;
            }
        }
        return null;
    }

    private static function formFor(array $pair, int $ending, bool $utf8): string
    {
        $vowel = $ending === self::VOWEL || ($ending === self::RIEUL && $pair[4]);
        return $pair[($utf8 ? 2 : 0) + ($vowel ? 1 : 0)];
    }

    /**
     * How a character of the table ends, by its Unicode value (0 for an
     * empty cell). Values outside the Hangul syllables keep the vowel test
     * of the syllables' arithmetic, and end in no ㄹ.
     */
    private static function syllableEnding(int $v): int
    {
        if ($v !== 0 && ($v - 16) % 28 === 0) {
            return self::VOWEL;
        }
        if ($v >= 0xAC00 && $v <= 0xD7A3 && ($v - 0xAC00) % 28 === 8) {
            return self::RIEUL;
        }
        return self::OTHER_CONSONANT;
    }

    /** The Hangul syllable that a UTF-8 word ends in, or 0. */
    private static function lastSyllable(string $word): int
    {
        $n = \strlen($word);
        if ($n < 3) {
            return 0;
        }
        $b0 = \ord($word[$n - 3]);
        $b1 = \ord($word[$n - 2]);
        $b2 = \ord($word[$n - 1]);
        if ($b0 < 0xE1 || $b0 > 0xEF || ($b1 & 0xC0) !== 0x80 || ($b2 & 0xC0) !== 0x80) {
            return 0;
        }
        $u = ($b0 & 0x0F) << 12 | ($b1 & 0x3F) << 6 | ($b2 & 0x3F);
        return $u >= 0xAC00 && $u <= 0xD7A3 ? $u : 0;
    }

    /**
     * One UTF-8 character at $at of $s, read up to $end: [length, value],
     * with '?' for a form of four to six bytes and the byte itself for
     * anything that is no accepted form.
     *
     * @return array{int, int}
     */
    private static function utf8At(string $s, int $at, int $end): array
    {
        $c = \ord($s[$at]);
        $left = $end - $at;
        $cont = static fn (int $i): bool => (\ord($s[$at + $i]) & 0xC0) === 0x80;
        if ($c >= 0xE1 && $c <= 0xEF) {
            if ($left >= 3 && $cont(1) && $cont(2)) {
                return [3, ($c & 0x0F) << 12 | (\ord($s[$at + 1]) & 0x3F) << 6 | (\ord($s[$at + 2]) & 0x3F)];
            }
        } elseif ($c >= 0xC2 && $c <= 0xDF) {
            if ($left >= 2 && $cont(1)) {
                return [2, ($c & 0x1F) << 6 | (\ord($s[$at + 1]) & 0x3F)];
            }
        } elseif ($c === 0xE0) {
            if ($left >= 3 && $cont(1) && $cont(2) && (\ord($s[$at + 1]) & 0x3F) >= 0x20) {
                return [3, (\ord($s[$at + 1]) & 0x3F) << 6 | (\ord($s[$at + 2]) & 0x3F)];
            }
        } elseif ($c >= 0xF0 && $c <= 0xFD) {
            $n = $c <= 0xF7 ? 4 : ($c <= 0xFB ? 5 : 6);
            $first = $n === 4 ? 0xF0 : ($n === 5 ? 0xF8 : 0xFC);
            $minimum = $n === 4 ? 0x10 : ($n === 5 ? 0x08 : 0x04);
            if ($left >= $n) {
                $ok = $c !== $first || (\ord($s[$at + 1]) & 0x3F) >= $minimum;
                for ($i = 1; $i < $n && $ok; ++$i) {
                    $ok = $cont($i);
                }
                if ($ok) {
                    return [$n, 0x3F];
                }
            }
        }
        return [1, $c];
    }

    /** The CP949 bytes of a Unicode value as the converter writes them: "?" for none. */
    private static function toCp949(int $u): string
    {
        return $u < 0x80 ? \chr($u) : (Engine::cp949Code($u) ?? '?');
    }

    /**
     * The first character of $s at $at in CP949 (one or two bytes) and the
     * number of input bytes it takes.
     *
     * @return array{string, int}
     */
    private static function firstCharacter(string $s, int $at, int $end, bool $utf8): array
    {
        if ($utf8) {
            [$length, $u] = self::utf8At($s, $at, $end);
            return [self::toCp949($u), $length];
        }
        $length = $end - $at >= 2 && Engine::isCp949Code(\ord($s[$at]), \ord($s[$at + 1])) ? 2 : 1;
        return [substr($s, $at, $length), $length];
    }

    /** The particle's pair by the start of its CP949 form (at most four bytes of it). */
    private static function particlePair(string $particle, bool $utf8): ?array
    {
        if (!$utf8) {
            return self::findPair(substr($particle, 0, 4), false);
        }
        $end = \strlen($particle);
        $start = '';
        for ($at = 0; $at < $end && \strlen($start) + 2 <= 4;) {
            [$bytes, $length] = self::firstCharacter($particle, $at, $end, true);
            $start .= $bytes;
            $at += $length;
        }
        return self::findPair($start, false);
    }

    /**
     * The beginning of an unknown particle in CP949 for the message, in
     * whole characters, ending before a NUL (the message travels as a C
     * string, which would end there and lose the words after it).
     */
    private static function particleShown(string $particle, bool $utf8): string
    {
        $nul = strpos($particle, "\0");
        $end = $nul === false ? \strlen($particle) : $nul;
        $shown = '';
        for ($at = 0; $at < $end;) {
            [$bytes, $length] = self::firstCharacter($particle, $at, $end, $utf8);
            if (\strlen($shown) + \strlen($bytes) > self::SHOWN_PARTICLE) {
                break;
            }
            $shown .= $bytes;
            $at += $length;
        }
        return $shown;
    }

    /**
     * The last character of $s before $end and where it begins, as the
     * converter reads the whole text: the last byte within reach that is no
     * continuation byte begins it, unless its sequence stops short of the
     * end; then the continuation bytes after it stand alone.
     *
     * @return array{int, int} [value, start]
     */
    private static function lastCharacter(string $s, int $end): array
    {
        $reach = $end > 6 ? $end - 6 : 0;
        for ($q = $end - 1; $q >= $reach; --$q) {
            if ((\ord($s[$q]) & 0xC0) === 0x80) {
                continue;
            }
            [$length, $u] = self::utf8At($s, $q, $end);
            if ($q + $length === $end) {
                return [$u, $q];
            }
            break;
        }
        return [\ord($s[$end - 1]), $end - 1];
    }

    /** The last (up to) two bytes of the word's CP949 form. */
    private static function wordTail(string $word, bool $utf8): string
    {
        $n = \strlen($word);
        if (!$utf8) {
            return $n < 2 ? $word : substr($word, -2);
        }
        [$u, $last] = self::lastCharacter($word, $n);
        $bytes = self::toCp949($u);
        if (\strlen($bytes) === 2 || $last === 0) {
            return $bytes;
        }
        // One byte: the byte before it is the last of the previous character.
        [$v] = self::lastCharacter($word, $last);
        return substr(self::toCp949($v), -1) . $bytes;
    }

    /** How a word whose CP949 form ends in $tail is taken to end. */
    public static function endingOf(string $tail): int
    {
        if ($tail === '') {
            return self::OTHER_CONSONANT;
        }
        $raw1 = \ord($tail[0]);
        $raw2 = \ord($tail[-1]);
        // A pair without a cell (a hanja, a lone high byte, a syllable's
        // second byte before one ASCII character) reads as a consonant.
        if ($raw1 >= 0x80) {
            if (\strlen($tail) !== 2 || $raw1 > 0xC8 || !Engine::isCp949Code($raw1, $raw2)) {
                return self::OTHER_CONSONANT;
            }
            return self::syllableEnding(Engine::uhcCell($raw1, $raw2));
        }
        $c1 = $raw1 >= 0x41 && $raw1 <= 0x5A ? $raw1 + 0x20 : $raw1;
        $c2 = $raw2 >= 0x41 && $raw2 <= 0x5A ? $raw2 + 0x20 : $raw2;
        // Numbers as Korean readers say them: the last digit decides.
        if ($c2 >= 0x30 && $c2 <= 0x39) {
            return match (\chr($c2)) {
                '2', '4', '5', '9' => self::VOWEL,
                '1', '7', '8' => self::RIEUL,
                default => self::OTHER_CONSONANT,
            };
        }
        // A single letter is read by its name, a doubled one as its sound.
        if ($c1 === $c2) {
            if ($c1 === 0x6C || $c1 === 0x72) {
                return self::RIEUL;
            }
            return $c1 === 0x6D || $c1 === 0x6E ? self::OTHER_CONSONANT : self::VOWEL;
        }
        return match (\chr($c2)) {
            'a', 'e', 'i', 'o', 'u', 'w', 'y' => self::VOWEL,
            // "mail" (메일) ends in ㄹ; a final r is read as ㄹ or as a vowel,
            // and both take 로.
            'l', 'r' => self::RIEUL,
            default => self::OTHER_CONSONANT,
        };
    }
}
