<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Client;

/**
 * Elapsed time between two stamps in microtime()'s text form
 * ("0.25000000 101": the fraction, a blank, the whole seconds).
 */
final class Microtime
{
    /**
     * The longest prefix of a text that the C library reads as a number:
     * white space, a sign, then decimal digits with a point and an
     * exponent, hexadecimal digits after 0x with a binary exponent,
     * "inf", "infinity" or "nan" with its parenthesised tag.
     */
    private const NUMBER = '/\A[ \t\n\v\f\r]*([+-]?)(?:'
        . '0[xX]((?:[0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+))(?:[pP]([+-]?[0-9]+))?'
        . '|((?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)'
        . '|([iI][nN][fF](?:[iI][nN][iI][tT][yY])?)'
        . '|([nN][aA][nN])(?:\([0-9A-Za-z_]*\))?)/';

    private function __construct()
    {
    }

    /** end - start with two decimals ("0.75", "-1.00"), or null when either stamp is not of the form. */
    public static function elapsed(string $start, string $end): ?string
    {
        if ($start === '' || $end === '') {
            return null;
        }
        $from = self::stampValue($start);
        if ($from === null) {
            return null;
        }
        $to = self::stampValue($end);
        if ($to === null) {
            return null;
        }
        return self::fixed($to - $from);
    }

    /**
     * The number read from before a stamp's first blank plus the number
     * read from after it; null for a stamp without a blank.
     */
    public static function stampValue(string $stamp): ?float
    {
        $blank = strpos($stamp, ' ');
        if ($blank === false) {
            return null;
        }
        $fraction = self::leadingNumber(substr($stamp, 0, $blank));
        $seconds = self::leadingNumber(substr($stamp, $blank + 1));
        // Of two NaNs the machine's sum is the one added (the extension
        // adds the fraction to the seconds), and its sign shows.
        return is_nan($fraction) && is_nan($seconds) ? $seconds : $fraction + $seconds;
    }

    /** The C library's reading of a number at the start of the text, 0 when there is none. */
    public static function leadingNumber(string $text): float
    {
        // The library reads a text only up to its first NUL.
        $nul = strpos($text, "\0");
        if ($nul !== false) {
            $text = substr($text, 0, $nul);
        }
        // The usual stamp is plain digits and a point, which PHP reads alike.
        if (is_numeric($text) && strspn($text, '0123456789.') === \strlen($text)) {
            return (float) $text;
        }
        if (!preg_match(self::NUMBER, $text, $m)) {
            return 0.0;
        }
        $negative = $m[1] === '-';
        if (($m[4] ?? '') !== '') {
            $value = (float) $m[4];
        } elseif (($m[5] ?? '') !== '') {
            $value = INF;
        } elseif (($m[6] ?? '') !== '') {
            // The library's quiet NaN carries no sign unless one is written;
            // PHP's minus multiplies by -1, which leaves a NaN's sign alone.
            return unpack('E', $negative ? "\xFF\xF8\0\0\0\0\0\0" : "\x7F\xF8\0\0\0\0\0\0")[1];
        } else {
            $value = self::hexValue($m[2], (int) ($m[3] ?? 0));
        }
        return $negative ? -$value : $value;
    }

    /**
     * Hexadecimal digits with a point, times two to the exponent, rounded
     * once to the nearest double: the leading 15 significant digits are
     * exact in an integer, and any non-zero digit after them only decides
     * a tie.
     */
    private static function hexValue(string $digits, int $exponent): float
    {
        $point = strpos($digits, '.');
        if ($point !== false) {
            $exponent -= 4 * (\strlen($digits) - $point - 1);
            $digits = substr($digits, 0, $point) . substr($digits, $point + 1);
        }
        $digits = ltrim($digits, '0');
        if ($digits === '') {
            return 0.0;
        }
        $extra = \strlen($digits) - 15;
        if ($extra > 0) {
            $sticky = trim(substr($digits, 15), '0') !== '';
            $digits = substr($digits, 0, 15);
            $exponent += 4 * $extra;
            $mantissa = hexdec($digits) | ($sticky ? 1 : 0);
        } else {
            $mantissa = hexdec($digits);
        }
        return self::scale((float) $mantissa, $exponent);
    }

    /** value * 2^exponent, exact while the result is a normal double. */
    private static function scale(float $value, int $exponent): float
    {
        while ($exponent > 1000) {
            $value *= 2.0 ** 1000;
            $exponent -= 1000;
            if (is_infinite($value)) {
                return $value;
            }
        }
        while ($exponent < -1000) {
            $value *= 2.0 ** -1000;
            $exponent += 1000;
            if ($value === 0.0) {
                return $value;
            }
        }
        return $value * 2.0 ** $exponent;
    }

    /** "%.2f" as the C locale writes it, the sign of a negative zero kept, "inf" and "nan" as the C++ library writes them. */
    public static function fixed(float $value): string
    {
        if (is_nan($value)) {
            // The sign bit is the highest bit of the eight bytes.
            return (\ord(pack('E', $value)[0]) & 0x80) !== 0 ? '-nan' : 'nan';
        }
        if (is_infinite($value)) {
            return $value < 0 ? '-inf' : 'inf';
        }
        if ($value === 0.0 && fdiv(1.0, $value) < 0) {
            return '-0.00';
        }
        return sprintf('%.2F', $value);
    }
}
