<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Net;

/**
 * DNS messages (RFC 1035) as bytes: the query the resolver sends, and the
 * names and records of a reply read with every length checked against the
 * message. A reply comes from outside: each loop is bounded by the
 * message's length, and a pointer that leads nowhere, a label of a kind
 * DNS does not use or a record that runs past the end is a failure
 * (null), never a read past the bytes.
 */
final class Wire
{
    public const HEADER = 12;
    public const TYPE_A = 1;
    public const TYPE_CNAME = 5;
    public const TYPE_MX = 15;
    public const TYPE_AAAA = 28;
    public const CLASS_IN = 1;

    private function __construct()
    {
    }

    /**
     * The labels of a name as the resolver library takes one from a
     * caller: dots between labels, a backslash before a byte for that byte
     * inside one; a dot at the end is the root's and adds nothing. null for an empty label, a label over 63
     * bytes or a name over 255.
     *
     * @return list<string>|null
     */
    public static function labels(string $name): ?array
    {
        $labels = [];
        $label = '';
        $n = \strlen($name);
        for ($i = 0; $i < $n; ++$i) {
            $c = $name[$i];
            if ($c === '\\' && $i + 1 < $n) {
                // A backslash takes the byte after it as it is: a dot or
                // a backslash inside a label (and no more, as the resolver
                // library reads names: "\032" is "032").
                $label .= $name[++$i];
                continue;
            }
            if ($c === '.') {
                if ($label === '') {
                    return null;
                }
                $labels[] = $label;
                $label = '';
                continue;
            }
            $label .= $c;
        }
        if ($label !== '') {
            $labels[] = $label;
        }
        $length = 1;
        foreach ($labels as $l) {
            if (\strlen($l) > 63) {
                return null;
            }
            $length += 1 + \strlen($l);
        }
        return $length > 255 || $labels === [] ? null : $labels;
    }

    /** A query for one name, recursion desired, no other section. */
    public static function query(int $id, array $labels, int $type): string
    {
        $name = '';
        foreach ($labels as $l) {
            $name .= \chr(\strlen($l)) . $l;
        }
        return pack('nnnnnn', $id, 0x0100, 1, 0, 0, 0) . $name . "\0" . pack('nn', $type, self::CLASS_IN);
    }

    public static function u16(string $m, int $at): int
    {
        return (\ord($m[$at]) << 8) | \ord($m[$at + 1]);
    }

    /**
     * A name read as the resolver library reads one: its labels, and in
     * $used the bytes it takes where it stands (up to and including its
     * first pointer). Pointers may lead anywhere inside the message; the
     * number followed is bounded by the message's length, so a loop of
     * pointers ends as a failure, and a name longer than DNS allows (255
     * bytes) is one too, so that a loop through labels ends as soon.
     *
     * @return list<string>|null
     */
    public static function name(string $m, int $at, ?int &$used = null): ?array
    {
        $length = \strlen($m);
        $labels = [];
        $used = -1;
        $pos = $at;
        $jumps = 0;
        $size = 1;
        for (;;) {
            if ($pos >= $length) {
                return null;
            }
            $n = \ord($m[$pos]);
            if (($n & 0xC0) === 0xC0) {
                if ($pos + 1 >= $length) {
                    return null;
                }
                if ($used < 0) {
                    $used = $pos + 2 - $at;
                }
                $pos = (($n & 0x3F) << 8) | \ord($m[$pos + 1]);
                if (++$jumps > $length) {
                    return null;
                }
                continue;
            }
            if ($n & 0xC0) {
                return null;
            }
            if ($n === 0) {
                if ($used < 0) {
                    $used = $pos + 1 - $at;
                }
                return $labels;
            }
            $size += 1 + $n;
            if ($pos + 1 + $n > $length || $size > 255) {
                return null;
            }
            $labels[] = substr($m, $pos + 1, $n);
            $pos += 1 + $n;
        }
    }

    /** Two names the same but for the case of ASCII letters. */
    public static function sameName(array $a, array $b): bool
    {
        if (\count($a) !== \count($b)) {
            return false;
        }
        foreach ($a as $i => $label) {
            if (strcasecmp($label, $b[$i]) !== 0) {
                return false;
            }
        }
        return true;
    }

    /** A name as text, a dot or backslash inside a label escaped. */
    public static function text(array $labels): string
    {
        $out = [];
        foreach ($labels as $l) {
            $out[] = addcslashes($l, '.\\');
        }
        return implode('.', $out);
    }

    /**
     * Whether a reply answers the query: the same number of questions,
     * each the query's name (case aside), type and class.
     */
    public static function answers(string $reply, array $labels, int $type): bool
    {
        $length = \strlen($reply);
        if ($length < self::HEADER || self::u16($reply, 4) !== 1) {
            return false;
        }
        $name = self::name($reply, self::HEADER, $used);
        if ($name === null || self::HEADER + $used + 4 > $length) {
            return false;
        }
        return self::sameName($name, $labels)
            && self::u16($reply, self::HEADER + $used) === $type
            && self::u16($reply, self::HEADER + $used + 2) === self::CLASS_IN;
    }

    /**
     * The answer section of an address reply, as the resolver library
     * reads it: the addresses of $type whose owner is the name asked, or
     * the name a CNAME before them led to. A CNAME is followed wherever it
     * stands. null for a reply that does not frame (one question, each
     * record within the message); otherwise the packed addresses, the
     * CNAME targets in order, and whether any address or CNAME was there.
     *
     * @return array{addresses: list<string>, aliases: list<list<string>>, any: bool}|null
     */
    public static function addressAnswer(string $reply, int $type): ?array
    {
        $length = \strlen($reply);
        if ($length < self::HEADER || self::u16($reply, 4) !== 1) {
            return null;
        }
        $owner = self::name($reply, self::HEADER, $used);
        if ($owner === null || self::HEADER + $used + 4 > $length) {
            return null;
        }
        $pos = self::HEADER + $used + 4;
        $count = self::u16($reply, 6);
        $size = $type === self::TYPE_A ? 4 : 16;
        $out = ['addresses' => [], 'aliases' => [], 'any' => false];
        for ($i = 0; $i < $count; ++$i) {
            $name = self::name($reply, $pos, $used);
            if ($name === null) {
                return null;
            }
            $pos += $used;
            if ($pos + 10 > $length) {
                return null;
            }
            $rrType = self::u16($reply, $pos);
            $rrClass = self::u16($reply, $pos + 2);
            $dataLength = self::u16($reply, $pos + 8);
            $pos += 10;
            if ($pos + $dataLength > $length) {
                return null;
            }
            if ($rrClass === self::CLASS_IN && $rrType === $type && $dataLength === $size
                && self::sameName($name, $owner)) {
                $out['addresses'][] = substr($reply, $pos, $size);
                $out['any'] = true;
            }
            if ($rrClass === self::CLASS_IN && $rrType === self::TYPE_CNAME) {
                $target = self::name($reply, $pos);
                if ($target === null) {
                    return null;
                }
                $owner = $target;
                $out['aliases'][] = $target;
                $out['any'] = true;
            }
            $pos += $dataLength;
        }
        return $out;
    }
}
