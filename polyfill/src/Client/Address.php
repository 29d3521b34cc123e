<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Client;

use Velmar\Polyfill\Host;

/**
 * Where a request comes from: the client's address as announced by
 * proxies or as the connection shows it, and the reverse lookup of an IPv4
 * address.
 */
final class Address
{
    /** The proxy variables, in the order they are searched. */
    public const PROXY_VARIABLES = [
        'HTTP_CLIENT_IP', 'HTTP_X_FORWARDED_FOR', 'HTTP_X_COMING_FROM', 'HTTP_X_FORWARDED', 'HTTP_FORWARDED_FOR',
        'HTTP_FORWARDED', 'HTTP_COMING_FROM', 'HTTP_PROXY', 'HTTP_SP_HOST',
    ];

    /** The largest last part of an address of one, two, three and four parts. */
    private const LAST_PART_MAX = [0xFFFFFFFF, 0xFFFFFF, 0xFFFF, 0xFF];

    private function __construct()
    {
    }

    /**
     * The first proxy variable of the request that exists (a value reading
     * "(null)" in any letter case does not), reduced to one address; else
     * the connection's.
     */
    public static function client(): string
    {
        $chosen = null;
        foreach (self::PROXY_VARIABLES as $name) {
            $value = self::requestVariable($name);
            if ($value !== null && strcasecmp($value, '(null)') !== 0) {
                $chosen = $value;
                break;
            }
        }
        if ($chosen === null) {
            return self::connection();
        }
        if (!str_contains($chosen, ',')) {
            return $chosen;
        }
        // Runs of commas and blanks separate the pieces of a list such as
        // "unknown, 192.0.2.1". A list that names no client at all leaves the
        // connection as the best answer.
        $pieces = preg_split('/[, ]+/', $chosen, 3, PREG_SPLIT_NO_EMPTY);
        if (!$pieces) {
            return self::connection();
        }
        if (strcasecmp($pieces[0], 'unknown') !== 0) {
            return $pieces[0];
        }
        return $pieces[1] ?? self::connection();
    }

    /** REMOTE_ADDR from wherever the request keeps it; "" when nowhere does. */
    public static function connection(): string
    {
        return (string) Host::requestValue('REMOTE_ADDR');
    }

    /**
     * A variable of the web server interface's own (under CGI, FastCGI and
     * Apache the request headers are among them), or null. A proxy header
     * counts only when the request itself carried it: the CLI and its web
     * server have no such variables, and PHP never hands out HTTP_PROXY from
     * the interface, a header any client may send.
     *
     * getenv() looks at the interface first and then at the process
     * environment; under CGI the two are one. Apache's module reads its own
     * table with apache_getenv(). Under FPM the interface's HTTP_ variables
     * are the request's headers, which apache_request_headers() names as
     * PHP's FastCGI layer names them ("X-Forwarded-For"). Elsewhere a value
     * that is the process environment's own is taken for the environment's:
     * getenv() cannot tell it from a request that carries the same value.
     */
    public static function requestVariable(string $name): ?string
    {
        if ($name === 'HTTP_PROXY' || str_contains($name, "\0")) {
            return null;
        }
        switch (PHP_SAPI) {
            case 'cli':
            case 'cli-server':
            case 'phpdbg':
            case 'embed':
                return null;
            case 'cgi-fcgi':
            case 'cgi':
                $value = getenv($name);
                return \is_string($value) ? $value : null;
            case 'apache2handler':
                if (\function_exists('apache_getenv')) {
                    $value = apache_getenv($name);
                    return \is_string($value) ? $value : null;
                }
                break;
            case 'fpm-fcgi':
                if (\strlen($name) > 5 && str_starts_with($name, 'HTTP_') && \function_exists('apache_request_headers')) {
                    return apache_request_headers()[self::headerName($name)] ?? null;
                }
                break;
        }
        $value = getenv($name);
        if (!\is_string($value)) {
            return null;
        }
        return getenv($name, true) === $value ? null : $value;
    }

    /** "HTTP_X_FORWARDED_FOR" as PHP's FastCGI layer names the header: "X-Forwarded-For". */
    private static function headerName(string $name): string
    {
        $header = '';
        $length = \strlen($name);
        for ($i = 5; $i < $length; ++$i) {
            $c = $name[$i];
            if ($c === '_' && $i > 5) {
                $header .= '-';
                if ($i + 1 < $length) {
                    $header .= $name[++$i];
                }
            } elseif ($i > 5 && $c >= 'A' && $c <= 'Z') {
                $header .= strtolower($c);
            } else {
                $header .= $c;
            }
        }
        return $header;
    }

    /**
     * The text read as an IPv4 address the way the system's inet_aton reads
     * it: one to four parts separated by dots, each decimal, octal after a
     * leading 0 or hexadecimal after 0x, the last part filling the bytes
     * left; white space and anything after it end the address. The four
     * bytes, or null when it is not one.
     */
    public static function parseIpv4(string $text): ?string
    {
        if (str_contains($text, "\0")) {
            return null;
        }
        $n = \strlen($text);
        $i = 0;
        $parts = [];
        for (;;) {
            if ($i >= $n || $text[$i] < '0' || $text[$i] > '9') {
                return null;
            }
            if ($text[$i] === '0' && $i + 1 < $n && ($text[$i + 1] === 'x' || $text[$i + 1] === 'X')
                && strspn($text, '0123456789abcdefABCDEF', $i + 2, 1) === 1) {
                $digits = strspn($text, '0123456789abcdefABCDEF', $i + 2);
                $value = self::valueOf(substr($text, $i + 2, $digits), 16);
                $i += 2 + $digits;
            } elseif ($text[$i] === '0') {
                $digits = strspn($text, '01234567', $i);
                $value = self::valueOf(substr($text, $i, $digits), 8);
                $i += $digits;
            } else {
                $digits = strspn($text, '0123456789', $i);
                $value = self::valueOf(substr($text, $i, $digits), 10);
                $i += $digits;
            }
            if ($value === null) {
                return null;
            }
            if ($i < $n && $text[$i] === '.') {
                if (\count($parts) > 2 || $value > 0xFF) {
                    return null;
                }
                $parts[] = $value;
                ++$i;
                continue;
            }
            break;
        }
        if ($i < $n && strspn($text, " \t\n\v\f\r", $i, 1) === 0) {
            return null;
        }
        if ($value > self::LAST_PART_MAX[\count($parts)]) {
            return null;
        }
        $word = 0;
        foreach ($parts as $k => $part) {
            $word |= $part << (24 - 8 * $k);
        }
        return pack('N', $word | $value);
    }

    /** The digits' value, or null past 32 bits. */
    private static function valueOf(string $digits, int $base): ?int
    {
        $digits = ltrim($digits, '0');
        if ($digits === '') {
            return 0;
        }
        $width = match ($base) {
            16 => 8,
            8 => 11,
            default => 10,
        };
        if (\strlen($digits) > $width) {
            return null;
        }
        $value = match ($base) {
            16 => hexdec($digits),
            8 => octdec($digits),
            default => (int) $digits,
        };
        return $value <= 0xFFFFFFFF ? (int) $value : null;
    }

    /**
     * The system resolver's name for the address (PHP's gethostbyaddr()
     * asks it as the extension does, a name required), or null when it has
     * none: gethostbyaddr() hands back the address itself then.
     */
    public static function reverseLookup(string $bytes): ?string
    {
        $dotted = inet_ntop($bytes);
        if ($dotted === false) {
            return null;
        }
        $name = @gethostbyaddr($dotted);
        if (!\is_string($name) || $name === '' || $name === $dotted) {
            return null;
        }
        return $name;
    }
}
