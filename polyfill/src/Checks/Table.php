<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Checks;

use Velmar\Polyfill\Host;
use Velmar\Polyfill\Html\Patterns;

/**
 * The table check: the text is reduced to one digit code per table tag
 * ("1" TABLE, "2" TR, "3" TH, "4" TD, "9" and the digit for the closing
 * tags), and the codes are judged. A matched pair of tags is three digits:
 * the opening digit, "9" and the same digit again.
 */
final class Table
{
    public const OK = 0;
    public const UNPAIRED = 1;
    public const BAD_FRAME = 2;
    public const BAD_NESTING = 3;

    /**
     * Passes of the removal done with the pattern before the rest goes to
     * the linear form: each pass is fast, but a table nested n deep takes
     * n of them.
     */
    private const PASSES = 24;

    private const CODE_PATTERNS = [
        // Digits of the text itself go first, so that only tag codes are left.
        ';[\d]+;',
        ';<(/?)(TABLE|TH|TR|TD)[^>]*>;i',
        ';<TABLE>;i',
        ';<TR>;i',
        ';<TH>;i',
        ';<TD>;i',
        ';</TD>;i',
        ';</TH>;i',
        ';</TR>;i',
        ';</TABLE>;i',
        ';[\D]+;',
    ];

    private const CODE_REPLACEMENTS = ['', '<\1\2>', '1', '2', '3', '4', '94', '93', '92', '91', ''];

    private function __construct()
    {
    }

    public static function check(string $text, string $function): int
    {
        if (!self::holdsTableTag($text)) {
            return self::OK;
        }
        $codes = preg_replace(self::CODE_PATTERNS, self::CODE_REPLACEMENTS, $text);
        if ($codes === null) {
            Host::warn($function, preg_last_error_msg());
            // A text that cannot be reduced is not vouched for.
            return self::BAD_NESTING;
        }
        $length = \strlen($codes);
        if ($length % 3 !== 0) {
            return self::UNPAIRED;
        }
        // "^12(3|4).+9291$": TABLE, TR and a cell open the frame, at least
        // one more digit follows, and /TR, /TABLE close it.
        if ($length < 8 || $codes[0] !== '1' || $codes[1] !== '2' || ($codes[2] !== '3' && $codes[2] !== '4')
            || substr($codes, -4) !== '9291') {
            return self::BAD_FRAME;
        }
        return self::reducesToNothing($codes) ? self::OK : self::BAD_NESTING;
    }

    /**
     * An opening or closing TABLE tag name, in any letter case, with a ">"
     * somewhere after it. The first such name decides: a later one has the
     * same ">" after it or none. Searched in two steps, since a pattern run
     * that looks for the ">" takes time quadratic in a post of "<table"
     * without one.
     */
    public static function holdsTableTag(string $text): bool
    {
        $close = strrpos($text, '>');
        if ($close === false) {
            return false;
        }
        if (!preg_match('~</?table~i', $text, $m, PREG_OFFSET_CAPTURE)) {
            return false;
        }
        return $m[0][1] + \strlen($m[0][0]) <= $close;
    }

    /**
     * While a tag digit, "9" and the same digit is left, one pass removes
     * every digit, "9", same digit triple from the left; true when nothing
     * is left. A "999" goes only in a pass that a tag triple keeps going.
     */
    public static function reducesToNothing(string $codes): bool
    {
        for ($pass = 0; $pass < self::PASSES; ++$pass) {
            if (!preg_match('/([1-4])9\1/', $codes)) {
                return $codes === '';
            }
            $codes = preg_replace('/(\d)9\1/', '', $codes);
        }
        return self::reducesLinearly($codes);
    }

    /**
     * The same removal in time linear in the length. A triple that
     * survives a pass untouched was looked at by that pass and did not
     * match, so the next pass can only find triples that reach across a
     * place where the pass removed something: the one or two digits left of
     * each such place are the only starts worth testing.
     */
    public static function reducesLinearly(string $codes): bool
    {
        $n = \strlen($codes);
        if ($n === 0) {
            return true;
        }
        $next = range(1, $n);
        $next[$n - 1] = -1;
        $prev = range(-1, $n - 2);
        $left = $n;
        $starts = range(0, $n - 1);

        for (;;) {
            $goOn = false;
            foreach ($starts as $s) {
                $c = $codes[$s];
                if ($c >= '1' && $c <= '4' && self::removable($codes, $next, $s)) {
                    $goOn = true;
                    break;
                }
            }
            if (!$goOn) {
                break;
            }

            // The starts are in text order, so taking each one that does not
            // overlap the last taken triple is the left-to-right scan.
            $taken = [];
            $covered1 = -1;
            $covered2 = -1;
            foreach ($starts as $s) {
                if ($s === $covered1 || $s === $covered2 || !self::removable($codes, $next, $s)) {
                    continue;
                }
                $taken[] = $s;
                $covered1 = $next[$s];
                $covered2 = $next[$covered1];
            }

            $seams = [];
            $lastSeam = -2;
            foreach ($taken as $a) {
                $c = $next[$next[$a]];
                $before = $prev[$a];
                $after = $next[$c];
                if ($before !== -1) {
                    $next[$before] = $after;
                }
                if ($after !== -1) {
                    $prev[$after] = $before;
                }
                $left -= 3;
                if ($before !== -1 && $before !== $lastSeam) {
                    $seams[] = $before;
                    $lastSeam = $before;
                }
            }

            $starts = [];
            $last = -1;
            foreach ($seams as $b) {
                $bb = $prev[$b];
                if ($bb !== -1 && $bb > $last) {
                    $starts[] = $bb;
                    $last = $bb;
                }
                if ($b > $last) {
                    $starts[] = $b;
                    $last = $b;
                }
            }
        }
        return $left === 0;
    }

    /** A digit, "9" and the same digit, starting at $a. */
    private static function removable(string $codes, array $next, int $a): bool
    {
        $b = $next[$a];
        if ($b === -1 || $codes[$b] !== '9') {
            return false;
        }
        $c = $next[$b];
        return $c !== -1 && $codes[$c] === $codes[$a] && $codes[$a] >= '0' && $codes[$a] <= '9';
    }
}
