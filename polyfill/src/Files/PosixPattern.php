<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Files;

/**
 * POSIX extended patterns as the C library compiles them under the C
 * locale, rewritten as PCRE patterns of bytes: every set is spelled out in
 * byte ranges (PCRE's classes follow the script's locale), "." is any byte
 * but NUL, "$" only the very end, and every repetition wraps what it
 * repeats, so that "+?" or "*+" keep their POSIX sense. A pattern the C
 * library refuses gives null.
 */
final class PosixPattern
{
    /** The deepest nesting of groups a file-name pattern is allowed. */
    private const DEEPEST_GROUPS = 1000;

    /** The C library's largest count in a {m,n} repetition. */
    private const MOST_REPEATS = 0x7fff;

    private const WORD = 'A-Za-z0-9_';

    /** The C locale's character classes, as PCRE set members. */
    private const CLASSES = [
        'alnum' => '0-9A-Za-z',
        'alpha' => 'A-Za-z',
        'blank' => '\x09\x20',
        'cntrl' => '\x00-\x1f\x7f',
        'digit' => '0-9',
        'graph' => '\x21-\x7e',
        'lower' => 'a-z',
        'print' => '\x20-\x7e',
        'punct' => '\x21-\x2f\x3a-\x40\x5b-\x60\x7b-\x7e',
        'space' => '\x09-\x0d\x20',
        'upper' => 'A-Z',
        'xdigit' => '0-9A-Fa-f',
    ];

    /** @var array<string, string|false> translations already made */
    private static array $cache = [];

    private string $p;
    private int $at = 0;
    private int $n;
    private int $groups = 0;
    /** @var array<int, true> groups closed so far, which a back-reference may name */
    private array $closed = [];
    private int $depth = 0;

    private function __construct(string $pattern)
    {
        $this->p = $pattern;
        $this->n = \strlen($pattern);
    }

    /** The PCRE form (with delimiters), or null when the pattern does not compile. */
    public static function compile(string $pattern, bool $ignoreCase = false, int $longest = PHP_INT_MAX): ?string
    {
        $key = ($ignoreCase ? 'i' : 's') . $longest . ':' . $pattern;
        if (isset(self::$cache[$key])) {
            $hit = self::$cache[$key];
            return $hit === false ? null : $hit;
        }
        $out = false;
        if (!str_contains($pattern, "\0")) {
            $self = new self($pattern);
            $body = $self->alternatives();
            if ($body !== null && $self->at === $self->n) {
                $candidate = '/' . $body . '/' . ($ignoreCase ? 'i' : '') . 'S';
                // What PCRE itself cannot take (too deep, too large) does
                // not compile here either.
                Quiet::on();
                $compiles = preg_match($candidate, '') !== false;
                Quiet::off();
                if ($compiles) {
                    $out = $candidate;
                } elseif ($self->least > $longest) {
                    // Too large for PCRE, but longer than any text it will
                    // meet: it matches none of them.
                    $out = '/(?!)/';
                }
            }
        }
        if (\count(self::$cache) > 256) {
            self::$cache = [];
        }
        self::$cache[$key] = $out;
        return $out === false ? null : $out;
    }

    /**
     * Whether the compiled pattern matches somewhere in the text; a run
     * PCRE cannot finish counts as no match.
     */
    public static function search(string $compiled, string $text): bool
    {
        return preg_match($compiled, $text) === 1;
    }

    /** The fewest bytes the last part parsed can match. */
    private int $least = 0;

    private function alternatives(): ?string
    {
        $branches = [];
        $least = PHP_INT_MAX;
        for (;;) {
            $branch = $this->branch();
            if ($branch === null) {
                return null;
            }
            $least = min($least, $this->least);
            $this->least = $least;
            $branches[] = $branch;
            if ($this->at < $this->n && $this->p[$this->at] === '|') {
                ++$this->at;
                continue;
            }
            return implode('|', $branches);
        }
    }

    private function branch(): ?string
    {
        $out = '';
        $least = 0;
        while ($this->at < $this->n) {
            $c = $this->p[$this->at];
            if ($c === '|') {
                break;
            }
            if ($c === ')' && $this->depth > 0) {
                break;
            }
            $atom = $this->atom($repeatable);
            if ($atom === null) {
                return null;
            }
            $atom = $this->repetitions($atom, $repeatable);
            if ($atom === null) {
                return null;
            }
            $least = min(PHP_INT_MAX >> 1, $least + $this->least);
            $out .= $atom;
        }
        $this->least = $least;
        return $out;
    }

    /** One atom; $repeatable is false for anchors, which no repetition may follow. */
    private function atom(?bool &$repeatable): ?string
    {
        $repeatable = true;
        $this->least = 1;
        $c = $this->p[$this->at++];
        switch ($c) {
            case '*':
            case '+':
            case '?':
            case '{':
                return null;
            case '^':
                $repeatable = false;
                $this->least = 0;
                return '^';
            case '$':
                $repeatable = false;
                $this->least = 0;
                return '\z';
            case '.':
                return '[^\x00]';
            case '[':
                return $this->bracket();
            case '(':
                if (++$this->depth > self::DEEPEST_GROUPS) {
                    return null;
                }
                $number = ++$this->groups;
                $inner = $this->alternatives();
                if ($inner === null || $this->at >= $this->n || $this->p[$this->at] !== ')') {
                    return null;
                }
                ++$this->at;
                --$this->depth;
                $this->closed[$number] = true;
                return '(' . $inner . ')';
            case '\\':
                if ($this->at >= $this->n) {
                    return null;
                }
                $e = $this->p[$this->at++];
                $w = self::WORD;
                if (strpbrk($e, "bB<>`'") !== false) {
                    $this->least = 0;
                }
                switch ($e) {
                    case 'w':
                        return '[' . $w . ']';
                    case 'W':
                        return '[^' . $w . ']';
                    case 's':
                        return '[' . self::CLASSES['space'] . ']';
                    case 'S':
                        return '[^' . self::CLASSES['space'] . ']';
                    case 'b':
                        $repeatable = false;
                        return "(?:(?<=[$w])(?![$w])|(?<![$w])(?=[$w]))";
                    case 'B':
                        $repeatable = false;
                        return "(?:(?<=[$w])(?=[$w])|(?<![$w])(?![$w]))";
                    case '<':
                        $repeatable = false;
                        return "(?<![$w])(?=[$w])";
                    case '>':
                        $repeatable = false;
                        return "(?<=[$w])(?![$w])";
                    case '`':
                        $repeatable = false;
                        return '\A';
                    case "'":
                        $repeatable = false;
                        return '\z';
                }
                if ($e >= '1' && $e <= '9') {
                    $k = \ord($e) - 48;
                    $this->least = 0;
                    return isset($this->closed[$k]) ? '(?:\\' . $k . ')' : null;
                }
                return self::byte($e);
            default:
                return self::byte($c);
        }
    }

    /** Every repetition after an atom, each wrapping what came before it. */
    private function repetitions(string $atom, bool $repeatable): ?string
    {
        while ($this->at < $this->n) {
            $c = $this->p[$this->at];
            if ($c === '*' || $c === '+' || $c === '?') {
                if (!$repeatable) {
                    return null;
                }
                ++$this->at;
                if ($c !== '+') {
                    $this->least = 0;
                }
                $atom = '(?:' . $atom . ')' . $c;
                continue;
            }
            if ($c !== '{') {
                break;
            }
            if (!$repeatable) {
                return null;
            }
            ++$this->at;
            $min = $this->number();
            $max = $min;
            if ($this->at < $this->n && $this->p[$this->at] === ',') {
                ++$this->at;
                $max = $this->number();
                $min ??= 0;
            } elseif ($min === null) {
                return null;
            }
            if ($this->at >= $this->n || $this->p[$this->at] !== '}') {
                return null;
            }
            ++$this->at;
            if ($min > self::MOST_REPEATS || ($max !== null && ($max > self::MOST_REPEATS || $max < $min))) {
                return null;
            }
            $this->least = $min > 0 && $this->least > intdiv(PHP_INT_MAX >> 1, $min)
                ? PHP_INT_MAX >> 1 : $this->least * $min;
            $atom = '(?:' . $atom . '){' . $min . ',' . ($max ?? '') . '}';
        }
        return $atom;
    }

    private function number(): ?int
    {
        $start = $this->at;
        $value = 0;
        while ($this->at < $this->n && $this->p[$this->at] >= '0' && $this->p[$this->at] <= '9') {
            $value = min($value * 10 + (\ord($this->p[$this->at]) - 48), self::MOST_REPEATS + 1);
            ++$this->at;
        }
        return $this->at > $start ? $value : null;
    }

    /** A bracket expression after its "[", as a PCRE set of bytes. */
    private function bracket(): ?string
    {
        $negate = false;
        if ($this->at < $this->n && $this->p[$this->at] === '^') {
            $negate = true;
            ++$this->at;
        }
        $members = '';
        $first = true;
        for (;;) {
            if ($this->at >= $this->n) {
                return null;
            }
            $c = $this->p[$this->at];
            if ($c === ']' && !$first) {
                ++$this->at;
                break;
            }
            $first = false;
            $start = $this->element($class);
            if ($start === null) {
                return null;
            }
            if ($class !== null) {
                $members .= $class;
                continue;
            }
            // A range, unless the "-" ends the set.
            if ($this->at + 1 < $this->n && $this->p[$this->at] === '-' && $this->p[$this->at + 1] !== ']') {
                ++$this->at;
                $end = $this->element($endClass);
                if ($end === null || $endClass !== null || \ord($end) < \ord($start)) {
                    return null;
                }
                $members .= self::hex($start) . '-' . self::hex($end);
                continue;
            }
            $members .= self::hex($start);
        }
        if ($members === '') {
            return null;
        }
        return '[' . ($negate ? '^' : '') . $members . ']';
    }

    /**
     * One element of a set: a byte (returned), or a class such as
     * [:alpha:] (its members in $class, and "" returned).
     */
    private function element(?string &$class): ?string
    {
        $class = null;
        $c = $this->p[$this->at];
        if ($c === '[' && $this->at + 1 < $this->n) {
            $kind = $this->p[$this->at + 1];
            if ($kind === ':' || $kind === '.' || $kind === '=') {
                $close = strpos($this->p, $kind . ']', $this->at + 2);
                if ($close === false) {
                    return null;
                }
                $name = substr($this->p, $this->at + 2, $close - $this->at - 2);
                $this->at = $close + 2;
                if ($kind === ':') {
                    if (!isset(self::CLASSES[$name])) {
                        return null;
                    }
                    $class = self::CLASSES[$name];
                    return '';
                }
                return \strlen($name) === 1 ? $name : null;
            }
        }
        ++$this->at;
        return $c;
    }

    private static function hex(string $byte): string
    {
        return '\x' . bin2hex($byte);
    }

    private static function byte(string $byte): string
    {
        $o = \ord($byte);
        $plain = ($o >= 48 && $o <= 57) || ($o >= 65 && $o <= 90) || ($o >= 97 && $o <= 122);
        return $plain ? $byte : '\x' . bin2hex($byte);
    }
}
