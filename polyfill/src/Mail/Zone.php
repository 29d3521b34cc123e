<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Mail;

/**
 * The zone mail dates are written in: the one TZ named when the process
 * first asked (the extension reads it when PHP starts; the polyfill on its
 * first message), read as the C library reads TZ, never PHP's
 * date.timezone. Only the offset in force at a moment is needed.
 */
final class Zone
{
    private static ?self $process = null;

    /** @var list<int> */
    private array $transitions = [];
    /** @var list<int> */
    private array $kindAfter = [];
    /** @var list<int> */
    private array $offsets = [];
    private int $beforeFirst = 0;
    /** @var array<string, mixed>|null the rule after the last transition */
    private ?array $afterLast = null;

    private function __construct()
    {
    }

    public static function process(): self
    {
        if (self::$process === null) {
            $tz = getenv('TZ');
            self::$process = self::fromTz(\is_string($tz) ? $tz : null);
        }
        return self::$process;
    }

    public static function fromTz(?string $tz): self
    {
        if ($tz === null) {
            $name = '/etc/localtime';
        } else {
            $setting = $tz !== '' && $tz[0] === ':' ? substr($tz, 1) : $tz;
            if ($setting === '') {
                return new self();
            }
            if ($setting[0] === '/') {
                $name = $setting;
            } else {
                $dir = getenv('TZDIR');
                $name = (\is_string($dir) && $dir !== '' ? $dir : '/usr/share/zoneinfo') . '/' . $setting;
            }
        }
        if (!str_contains($name, "\0")) {
            set_error_handler(static fn (): bool => true);
            $content = is_file($name) ? file_get_contents($name, false, null, 0, 1 << 20) : false;
            restore_error_handler();
            if (\is_string($content)) {
                $zone = self::fromTzif($content);
                if ($zone !== null) {
                    return $zone;
                }
            }
        }
        if ($tz !== null && !($tz !== '' && $tz[0] === ':')) {
            $rule = self::parseRule($tz);
            if ($rule !== null) {
                $zone = new self();
                $zone->beforeFirst = $rule['standard'];
                $zone->afterLast = $rule;
                return $zone;
            }
        }
        return new self();
    }

    /** Seconds east of UTC at $t. */
    public function offsetAt(int $t): int
    {
        if ($this->transitions === [] || $t < $this->transitions[0]) {
            if ($this->transitions === [] && $this->afterLast !== null) {
                return self::ruleOffset($this->afterLast, $t);
            }
            return $this->beforeFirst;
        }
        $last = \count($this->transitions) - 1;
        if ($t >= $this->transitions[$last] && $this->afterLast !== null) {
            return self::ruleOffset($this->afterLast, $t);
        }
        $lo = 0;
        $hi = $last;
        while ($lo < $hi) {
            $mid = ($lo + $hi + 1) >> 1;
            if ($this->transitions[$mid] <= $t) {
                $lo = $mid;
            } else {
                $hi = $mid - 1;
            }
        }
        return $this->offsets[$this->kindAfter[$lo]];
    }

    private static function fromTzif(string $bytes): ?self
    {
        $at = 0;
        $header = self::header($bytes, $at);
        if ($header === null) {
            return null;
        }
        [$version, $c] = $header;
        $size = 4;
        if ($version >= '2') {
            $at += self::dataSize($c, 4);
            if ($at > \strlen($bytes)) {
                return null;
            }
            $header = self::header($bytes, $at);
            if ($header === null) {
                return null;
            }
            [, $c] = $header;
            $size = 8;
        }
        if (self::dataSize($c, $size) > \strlen($bytes) - $at) {
            return null;
        }
        $zone = new self();
        for ($i = 0; $i < $c['time']; ++$i) {
            if ($size === 8) {
                $t = unpack('J', $bytes, $at)[1];
            } else {
                $t = unpack('N', $bytes, $at)[1];
                if ($t >= 0x80000000) {
                    $t -= 0x100000000;
                }
            }
            $at += $size;
            if ($zone->transitions !== [] && $t <= $zone->transitions[\count($zone->transitions) - 1]) {
                return null;
            }
            $zone->transitions[] = $t;
        }
        for ($i = 0; $i < $c['time']; ++$i) {
            $kind = \ord($bytes[$at++]);
            if ($kind >= $c['type']) {
                return null;
            }
            $zone->kindAfter[] = $kind;
        }
        for ($i = 0; $i < $c['type']; ++$i) {
            $offset = unpack('N', $bytes, $at)[1];
            if ($offset >= 0x80000000) {
                $offset -= 0x100000000;
            }
            $zone->offsets[] = $offset;
            $at += 6;
        }
        $zone->beforeFirst = $zone->offsets[0];
        $at += $c['chars'] + $c['leap'] * ($size + 4) + $c['isstd'] + $c['isut'];
        if ($size === 8) {
            $rest = substr($bytes, $at);
            if (\strlen($rest) >= 2 && $rest[0] === "\n") {
                $close = strpos($rest, "\n", 1);
                if ($close !== false && $close > 1) {
                    $rule = self::parseRule(substr($rest, 1, $close - 1));
                    if ($rule !== null) {
                        $zone->afterLast = $rule;
                    }
                }
            }
        }
        return $zone;
    }

    /** @return array{string, array<string, int>}|null */
    private static function header(string $bytes, int &$at): ?array
    {
        if (\strlen($bytes) - $at < 44 || substr($bytes, $at, 4) !== 'TZif') {
            return null;
        }
        $version = $bytes[$at + 4];
        $n = unpack('Nisut/Nisstd/Nleap/Ntime/Ntype/Nchars', $bytes, $at + 20);
        $at += 44;
        if ($n['type'] < 1 || $n['type'] > 256 || $n['time'] > 100000 || $n['chars'] > 100000
            || $n['leap'] > 100000 || $n['isut'] > 256 || $n['isstd'] > 256) {
            return null;
        }
        return [$version, $n];
    }

    /** @param array<string, int> $c */
    private static function dataSize(array $c, int $size): int
    {
        return $c['time'] * $size + $c['time'] + $c['type'] * 6 + $c['chars'] + $c['leap'] * ($size + 4)
            + $c['isstd'] + $c['isut'];
    }

    // ---- the POSIX form ("KST-9", "CET-1CEST,M3.5.0,M10.5.0/3") ----------------

    /** @return array<string, mixed>|null */
    private static function parseRule(string $text): ?array
    {
        $at = 0;
        $west = 0;
        if (!self::name($text, $at) || !self::clock($text, $at, $west, 24)) {
            return null;
        }
        $rule = ['standard' => -$west, 'summer' => null];
        if ($at === \strlen($text)) {
            return $rule;
        }
        if (!self::name($text, $at)) {
            return null;
        }
        $rule['summer'] = $rule['standard'] + 3600;
        if ($at !== \strlen($text) && $text[$at] !== ',') {
            if (!self::clock($text, $at, $west, 24)) {
                return null;
            }
            $rule['summer'] = -$west;
        }
        if ($at === \strlen($text)) {
            $rule['start'] = ['kind' => 'M', 'day' => 0, 'month' => 3, 'week' => 2, 'time' => 7200];
            $rule['end'] = ['kind' => 'M', 'day' => 0, 'month' => 11, 'week' => 1, 'time' => 7200];
            return $rule;
        }
        if (($text[$at] ?? '') !== ',') {
            return null;
        }
        ++$at;
        $start = self::date($text, $at);
        if ($start === null || ($text[$at] ?? '') !== ',') {
            return null;
        }
        ++$at;
        $end = self::date($text, $at);
        if ($end === null || $at !== \strlen($text)) {
            return null;
        }
        $rule['start'] = $start;
        $rule['end'] = $end;
        return $rule;
    }

    private static function name(string $text, int &$at): bool
    {
        if (($text[$at] ?? '') === '<') {
            $close = strpos($text, '>', $at + 1);
            if ($close === false || $close - ($at + 1) < 3) {
                return false;
            }
            $at = $close + 1;
            return true;
        }
        $begin = $at;
        $n = \strlen($text);
        while ($at < $n && (($text[$at] >= 'A' && $text[$at] <= 'Z') || ($text[$at] >= 'a' && $text[$at] <= 'z'))) {
            ++$at;
        }
        return $at - $begin >= 3;
    }

    private static function clock(string $text, int &$at, int &$seconds, int $maxHours): bool
    {
        $sign = 1;
        if (($text[$at] ?? '') === '-') {
            $sign = -1;
            ++$at;
        } elseif (($text[$at] ?? '') === '+') {
            ++$at;
        }
        $hours = $minutes = $secs = 0;
        if (!self::number($text, $at, $hours, $maxHours)) {
            return false;
        }
        if (($text[$at] ?? '') === ':') {
            ++$at;
            if (!self::number($text, $at, $minutes, 59)) {
                return false;
            }
            if (($text[$at] ?? '') === ':') {
                ++$at;
                if (!self::number($text, $at, $secs, 59)) {
                    return false;
                }
            }
        }
        $seconds = $sign * ($hours * 3600 + $minutes * 60 + $secs);
        return true;
    }

    private static function number(string $text, int &$at, int &$value, int $max): bool
    {
        $begin = $at;
        $value = 0;
        $n = \strlen($text);
        while ($at < $n && $text[$at] >= '0' && $text[$at] <= '9') {
            $value = $value * 10 + (\ord($text[$at]) - 48);
            if ($value > $max) {
                return false;
            }
            ++$at;
        }
        return $at > $begin;
    }

    /** @return array<string, mixed>|null */
    private static function date(string $text, int &$at): ?array
    {
        $value = 0;
        $date = ['kind' => 'n', 'day' => 0, 'month' => 0, 'week' => 0, 'time' => 7200];
        $c = $text[$at] ?? '';
        if ($c === 'J') {
            ++$at;
            if (!self::number($text, $at, $value, 365) || $value < 1) {
                return null;
            }
            $date['kind'] = 'J';
            $date['day'] = $value;
        } elseif ($c === 'M') {
            ++$at;
            $month = $week = $weekday = 0;
            if (!self::number($text, $at, $month, 12) || $month < 1 || ($text[$at++] ?? '') !== '.'
                || !self::number($text, $at, $week, 5) || $week < 1 || ($text[$at++] ?? '') !== '.'
                || !self::number($text, $at, $weekday, 6)) {
                return null;
            }
            $date = ['kind' => 'M', 'day' => $weekday, 'month' => $month, 'week' => $week, 'time' => 7200];
        } else {
            if (!self::number($text, $at, $value, 365)) {
                return null;
            }
            $date['day'] = $value;
        }
        if (($text[$at] ?? '') === '/') {
            ++$at;
            $time = 0;
            if (!self::clock($text, $at, $time, 167)) {
                return null;
            }
            $date['time'] = $time;
        }
        return $date;
    }

    /** @param array<string, mixed> $rule */
    private static function ruleOffset(array $rule, int $t): int
    {
        if ($rule['summer'] === null) {
            return $rule['standard'];
        }
        $y = (int) gmdate('Y', $t + $rule['standard']);
        $begins = self::transition($rule['start'], $y, $rule['standard']);
        $ends = self::transition($rule['end'], $y, $rule['summer']);
        if ($begins < $ends) {
            return $t >= $begins && $t < $ends ? $rule['summer'] : $rule['standard'];
        }
        return $t >= $ends && $t < $begins ? $rule['standard'] : $rule['summer'];
    }

    /** @param array<string, mixed> $date */
    private static function transition(array $date, int $y, int $offsetBefore): int
    {
        $jan1 = intdiv(gmmktime(0, 0, 0, 1, 1, $y), 86400);
        $leap = ($y % 4 === 0 && $y % 100 !== 0) || $y % 400 === 0;
        if ($date['kind'] === 'J') {
            $day = $date['day'] - 1 + ($leap && $date['day'] >= 60 ? 1 : 0);
        } elseif ($date['kind'] === 'n') {
            $day = $date['day'];
        } else {
            $first = intdiv(gmmktime(0, 0, 0, $date['month'], 1, $y), 86400);
            $firstWeekday = (($first + 4) % 7 + 7) % 7;
            $d = ($date['day'] - $firstWeekday + 7) % 7 + 1 + ($date['week'] - 1) * 7;
            $length = (int) gmdate('t', gmmktime(0, 0, 0, $date['month'], 1, $y));
            while ($d > $length) {
                $d -= 7;
            }
            $day = $first + $d - 1 - $jan1;
        }
        return ($jan1 + $day) * 86400 + $date['time'] - $offsetBefore;
    }
}
