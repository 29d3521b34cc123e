<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Charset;

/**
 * The conversions of the charset group: CP949, Big5 and Shift_JIS to and
 * from UTF-8 through 16-bit Unicode, CP949 to and from decimal numeric
 * character references, and CP949 to and from "naked" Unicode escapes.
 *
 * Input is a byte string in which a NUL is an ordinary character; the
 * script functions cut their texts at the first NUL before calling.
 *
 * Each direction first tries mbstring, which agrees with the code tables
 * on nearly every character, and keeps its answer only when it can tell
 * that nothing in the text fell where the two differ: a decoder's output is
 * searched for the substitute character (set to U+10FFFF, which no 16-bit
 * table can yield, so it marks every sequence mbstring refused) and for the
 * few characters mbstring yields where the tables do not; an encoder's
 * input must be well-formed UTF-8 free of the characters mbstring encodes
 * otherwise. Everything else goes one character at a time through the
 * tables, by the same reading rules as the extension.
 */
final class Engine
{
    public const UTF8 = 16;
    public const SJIS = 21;
    public const CP949 = 30;
    public const BIG5 = 50;

    private const MB_NAMES = [self::CP949 => 'UHC', self::BIG5 => 'BIG-5', self::SJIS => 'SJIS'];

    /** U+10FFFF in UTF-8: mbstring's substitute while a decoder runs. */
    private const REFUSED = "\xF4\x8F\xBF\xBF";

    /**
     * Characters that mbstring's decoders give for codes whose cells the
     * tables hold otherwise or not at all (found by comparing every one-
     * and two-byte sequence); their presence sends a text the long way.
     * Ranges of Unicode values, first and last.
     */
    private const MB_DECODED_OTHERWISE = [
        self::CP949 => [[0xAE, 0xAE], [0x20AC, 0x20AC]],
        self::BIG5 => [[0x401, 0x401], [0x414, 0x41C], [0x423, 0x44F], [0x451, 0x451], [0x2460, 0x2469],
            [0x2474, 0x247D], [0x2550, 0x2570], [0x2593, 0x2593], [0x3005, 0x3005], [0x3041, 0x3093], [0x309D, 0x309E],
            [0x30A1, 0x30F6], [0x30FE, 0x30FE], [0x58BB, 0x58BB], [0x5AFA, 0x5AFA], [0x6052, 0x6052], [0x7881, 0x7881],
            [0x7CA7, 0x7CA7], [0x88CF, 0x88CF], [0x92B9, 0x92B9], [0xFFE5, 0xFFE5]],
        self::SJIS => [[0xFF3C, 0xFF3C]],
    ];

    /**
     * Characters that mbstring's encoders write otherwise than the reverse
     * tables (found by comparing every Unicode value).
     */
    private const MB_ENCODED_OTHERWISE = [
        self::CP949 => [[0xAE, 0xAE], [0x20AC, 0x20AC]],
        self::BIG5 => [[0xA5, 0xA5], [0xA8, 0xA8], [0x401, 0x401], [0x410, 0x44F], [0x451, 0x451], [0x2460, 0x2469],
            [0x2474, 0x247D], [0x2551, 0x255D], [0x255F, 0x2560], [0x2562, 0x2569], [0x256B, 0x256C], [0x2593, 0x2593],
            [0x3003, 0x3003], [0x3005, 0x3007], [0x3041, 0x3093], [0x309D, 0x309E], [0x30A1, 0x30F6], [0x30FC, 0x30FE],
            [0x58BB, 0x58BB], [0x5AFA, 0x5AFA], [0x6052, 0x6052], [0x7881, 0x7881], [0x7CA7, 0x7CA7], [0x88CF, 0x88CF],
            [0x92B9, 0x92B9], [0xFF0A, 0xFF0A], [0xFF3B, 0xFF3B], [0xFF3D, 0xFF3E], [0xFFE5, 0xFFE5], [0xFFFD, 0xFFFD]],
        self::SJIS => [[0xA5, 0xA5], [0xAF, 0xAF], [0x203E, 0x203E], [0x2225, 0x2225], [0xFF0D, 0xFF0D], [0xFF3C, 0xFF3C],
            [0xFF5E, 0xFF5E], [0xFFE0, 0xFFE2]],
    ];

    /** @var array<string, string> the byte patterns of those sets, made once */
    private static array $otherwise = [];

    /**
     * One character each, as the extension reads a text: a code of the
     * charset, or a single high byte (ASCII is never matched and stays).
     */
    private const CHARACTERS = [
        self::CP949 => '/[\x81-\xC8][\x41-\x5A\x61-\x7A\x81-\xFE]|[\xCA-\xFD][\xA1-\xFE]|[\x80-\xFF]/',
        self::BIG5 => '/[\xA1-\xF9][\x40-\x7E\xA1-\xFE]|[\x80-\xFF]/',
        // Half-width katakana stand alone before any lead is considered.
        self::SJIS => '/[\xA1-\xDF]|[\x81-\x9F\xE0-\xFC][\x40-\x7E\x80-\xFC]|[\x80-\xFF]/',
    ];

    /**
     * Runs of well-formed text (ASCII and whole codes, at most 100
     * characters, so that no run tests the limits of the pattern engine),
     * or else one high byte that begins no code.
     */
    private const RUNS = [
        self::CP949 => '/(?<run>(?:[\x00-\x7F]|[\x81-\xC8][\x41-\x5A\x61-\x7A\x81-\xFE]|[\xCA-\xFD][\xA1-\xFE]){1,100}+)|[\x80-\xFF]/',
        self::BIG5 => '/(?<run>(?:[\x00-\x7F]|[\xA1-\xF9][\x40-\x7E\xA1-\xFE]){1,100}+)|[\x80-\xFF]/',
        self::SJIS => '/(?<run>(?:[\x00-\x7F\xA1-\xDF]|[\x81-\x9F\xE0-\xFC][\x40-\x7E\x80-\xFC]){1,100}+)|[\x80-\xFF]/',
    ];

    /** Runs of well-formed UTF-8, or else one character as UTF8_CHARACTER reads it. */
    private const UTF8_RUNS = '/(?<run>(?:[\x00-\x7F]|[\xC2-\xDF][\x80-\xBF]|\xE0[\xA0-\xBF][\x80-\xBF]|[\xE1-\xEC\xEE\xEF][\x80-\xBF]{2}'
        . '|\xED[\x80-\x9F][\x80-\xBF]|\xF0[\x90-\xBF][\x80-\xBF]{2}|[\xF1-\xF3][\x80-\xBF]{3}|\xF4[\x80-\x8F][\x80-\xBF]{2}){1,100}+)'
        . '|[\xE1-\xEF][\x80-\xBF]{2}|\xE0[\xA0-\xBF][\x80-\xBF]|[\xC2-\xDF][\x80-\xBF]'
        . '|\xF0[\x90-\xBF][\x80-\xBF]{2}|[\xF1-\xF7][\x80-\xBF]{3}|\xF8[\x88-\xBF][\x80-\xBF]{3}'
        . '|[\xF9-\xFB][\x80-\xBF]{4}|\xFC[\x84-\xBF][\x80-\xBF]{4}|\xFD[\x80-\xBF]{5}|[\x80-\xFF]/';

    /**
     * One UTF-8 character that is not ASCII, as the extension reads it: the
     * accepted forms of two to six bytes, else a single byte.
     */
    private const UTF8_CHARACTER = '/[\xE1-\xEF][\x80-\xBF]{2}|\xE0[\xA0-\xBF][\x80-\xBF]|[\xC2-\xDF][\x80-\xBF]'
        . '|\xF0[\x90-\xBF][\x80-\xBF]{2}|[\xF1-\xF7][\x80-\xBF]{3}|\xF8[\x88-\xBF][\x80-\xBF]{3}'
        . '|[\xF9-\xFB][\x80-\xBF]{4}|\xFC[\x84-\xBF][\x80-\xBF]{4}|\xFD[\x80-\xBF]{5}|[\x80-\xFF]/';

    /** Every trail byte of a UHC row, in column order. */
    private const UHC_TRAILS = [[0x41, 0x5A], [0x61, 0x7A], [0x81, 0xFE]];

    private static ?string $uhc = null;
    private static ?string $hanja = null;
    private static ?string $jis = null;
    private static ?string $big5 = null;

    /** @var array<int, array<int, string>> per charset: Unicode value => its bytes */
    private static array $reverse = [];

    /** @var array<int, array<string, string>> per charset: code => UTF-8 */
    private static array $decoded = [];

    /** @var array<int, array<string, string>> per charset: UTF-8 character => bytes */
    private static array $encoded = [];

    /** Whether iconv is there to be asked. */
    private static ?bool $iconv = null;

    /** An error handler that keeps a refused conversion's notice from the script. */
    private static ?\Closure $quiet = null;

    /** The reference of an extension character, for preg_replace_callback. */
    private static ?\Closure $extensionReference = null;

    private function __construct()
    {
    }

    // ---- Charset names ----------------------------------------------------

    /**
     * The vocabulary of utf8encode_lib and utf8decode_lib, letter case
     * ignored: [charset, extension characters as references].
     *
     * @return array{int, bool}
     */
    public static function charsetByName(string $name): array
    {
        if (strcasecmp($name, 'BIG5') === 0 || strcasecmp($name, 'CHI') === 0) {
            return [self::BIG5, false];
        }
        if (strcasecmp($name, 'SJIS') === 0 || strcasecmp($name, 'JPN') === 0) {
            return [self::SJIS, false];
        }
        return [self::CP949, strcasecmp($name, 'EUC-KR') === 0];
    }

    /** unidecode_lib's names: true for euc-kr/euc_kr, false for cp949, null for any other. */
    public static function nakedReferencesByName(string $name): ?bool
    {
        if (strcasecmp($name, 'euc-kr') === 0 || strcasecmp($name, 'euc_kr') === 0) {
            return true;
        }
        return strcasecmp($name, 'cp949') === 0 ? false : null;
    }

    // ---- Tables -----------------------------------------------------------

    public static function isCp949Code(int $c, int $t): bool
    {
        if ($c >= 0x81 && $c <= 0xC8) {
            return ($t >= 0x41 && $t <= 0x5A) || ($t >= 0x61 && $t <= 0x7A) || ($t >= 0x81 && $t <= 0xFE);
        }
        return $c >= 0xCA && $c <= 0xFD && $t >= 0xA1 && $t <= 0xFE;
    }

    /** The codes of CP949 that plain EUC-KR (KS X 1001) lacks. */
    public static function isExtensionCode(int $c, int $t): bool
    {
        return ($c >= 0x81 && $c <= 0xA0 && $t >= 0x41 && $t <= 0xFE)
            || ($c >= 0xA1 && $c <= 0xC6 && $t >= 0x41 && $t <= 0xA0);
    }

    /** The cell of a UHC code (lead 0x81-0xC8 and a UHC trail). */
    public static function uhcCell(int $c, int $t): int
    {
        $uhc = self::$uhc ??= base64_decode(Tables::UHC);
        $i = (($c - 0x81) * 178 + ($t > 0x7A ? $t - 0x4D : ($t > 0x5A ? $t - 0x47 : $t - 0x41))) * 2;
        return \ord($uhc[$i]) << 8 | \ord($uhc[$i + 1]);
    }

    /** The cell of a CP949 code; $c, $t must be one (isCp949Code). */
    public static function cp949Cell(int $c, int $t): int
    {
        if ($c <= 0xC8) {
            return self::uhcCell($c, $t);
        }
        $hanja = self::$hanja ??= base64_decode(Tables::HANJA);
        $i = (($c - 0xCA) * 94 + $t - 0xA1) * 2;
        return \ord($hanja[$i]) << 8 | \ord($hanja[$i + 1]);
    }

    /** The CP949 bytes of a Unicode value, null for none. */
    public static function cp949Code(int $u): ?string
    {
        return (self::$reverse[self::CP949] ?? self::reverse(self::CP949))[$u] ?? null;
    }

    /**
     * The character at $at of a text in $charset, as the extension reads it:
     * [bytes taken, its value], '?' for a broken or empty code.
     *
     * @return array{int, int}
     */
    public static function decodeOne(string $text, int $at, int $charset): array
    {
        $c = \ord($text[$at]);
        if ($c < 0x80) {
            return [1, $c];
        }
        if ($charset === self::SJIS && $c >= 0xA1 && $c <= 0xDF) {
            return [1, $c + 0xFEC0];
        }
        $t = $at + 1 < \strlen($text) ? \ord($text[$at + 1]) : 0;
        if ($t === 0) {
            return [1, 0x3F];
        }
        if ($charset === self::CP949) {
            if (!self::isCp949Code($c, $t)) {
                return [1, 0x3F];
            }
            $u = self::cp949Cell($c, $t);
        } elseif ($charset === self::BIG5) {
            if ($c < 0xA1 || $c > 0xF9 || !(($t >= 0x40 && $t <= 0x7E) || ($t >= 0xA1 && $t <= 0xFE))) {
                return [1, 0x3F];
            }
            $big5 = self::$big5 ??= base64_decode(Tables::BIG5);
            $i = (($c - 0xA1) * 157 + ($t <= 0x7E ? $t - 0x40 : $t - 0x62)) * 2;
            $u = \ord($big5[$i]) << 8 | \ord($big5[$i + 1]);
        } else {
            if (!(($c >= 0x81 && $c <= 0x9F) || ($c >= 0xE0 && $c <= 0xFC)) || $t < 0x40 || $t > 0xFC || $t === 0x7F) {
                return [1, 0x3F];
            }
            $pos = (($c >= 0xE0 ? $c - 0x40 : $c) - 0x81) * 188 + (($t > 0x7E ? $t - 1 : $t) - 0x40);
            $u = 0;
            if ($pos < 84 * 94) {
                $jis = self::$jis ??= base64_decode(Tables::JIS0208);
                $u = \ord($jis[2 * $pos]) << 8 | \ord($jis[2 * $pos + 1]);
            }
        }
        return [2, $u !== 0 ? $u : 0x3F];
    }

    /**
     * Unicode value => bytes for a charset, from the forward tables in the
     * extension's walk order: a later code overwrites an earlier one with
     * the same value (only Big5 has any).
     *
     * @return array<int, string>
     */
    private static function reverse(int $charset): array
    {
        $r = [];
        if ($charset === self::CP949) {
            $cells = unpack('n*', self::$uhc ??= base64_decode(Tables::UHC));
            $i = 1;
            for ($c = 0x81; $c <= 0xC8; ++$c) {
                $lead = \chr($c);
                foreach (self::UHC_TRAILS as [$first, $last]) {
                    for ($t = $first; $t <= $last; ++$t) {
                        $u = $cells[$i++];
                        if ($u !== 0) {
                            $r[$u] = $lead . \chr($t);
                        }
                    }
                }
            }
            $cells = unpack('n*', self::$hanja ??= base64_decode(Tables::HANJA));
            $i = 1;
            for ($c = 0xCA; $c <= 0xFD; ++$c) {
                $lead = \chr($c);
                for ($t = 0xA1; $t <= 0xFE; ++$t) {
                    $u = $cells[$i++];
                    if ($u !== 0) {
                        $r[$u] = $lead . \chr($t);
                    }
                }
            }
        } elseif ($charset === self::BIG5) {
            $cells = unpack('n*', self::$big5 ??= base64_decode(Tables::BIG5));
            $i = 1;
            for ($c = 0xA1; $c <= 0xF9; ++$c) {
                $lead = \chr($c);
                foreach ([[0x40, 0x7E], [0xA1, 0xFE]] as [$first, $last]) {
                    for ($t = $first; $t <= $last; ++$t) {
                        $u = $cells[$i++];
                        if ($u !== 0) {
                            $r[$u] = $lead . \chr($t);
                        }
                    }
                }
            }
        } else {
            // Shift_JIS bytes straight from the JIS row and column.
            $cells = unpack('n*', self::$jis ??= base64_decode(Tables::JIS0208));
            $i = 1;
            for ($row = 0; $row < 84; ++$row) {
                $lead = ($row >> 1) + 0x81;
                if ($lead > 0x9F) {
                    $lead += 0x40;
                }
                for ($col = 0; $col < 94; ++$col) {
                    $u = $cells[$i++];
                    if ($u === 0) {
                        continue;
                    }
                    $trail = $col + (($row & 1) ? 94 : 0) + 0x40;
                    if ($trail > 0x7E) {
                        ++$trail;
                    }
                    $r[$u] = \chr($lead) . \chr($trail);
                }
            }
            for ($u = 0xFF61; $u <= 0xFF9F; ++$u) {
                $r[$u] = \chr($u - 0xFEC0);
            }
        }
        return self::$reverse[$charset] = $r;
    }

    /** 1 to 3 bytes of UTF-8 for a 16-bit value. */
    public static function utf8(int $u): string
    {
        if ($u < 0x80) {
            return \chr($u);
        }
        if ($u < 0x800) {
            return \chr(0xC0 | $u >> 6) . \chr(0x80 | ($u & 0x3F));
        }
        return \chr(0xE0 | $u >> 12) . \chr(0x80 | (($u >> 6) & 0x3F)) . \chr(0x80 | ($u & 0x3F));
    }

    /** The value of one UTF-8 character as UTF8_CHARACTER matches it; '?' beyond 16 bits. */
    public static function utf8Value(string $ch): int
    {
        $n = \strlen($ch);
        $c = \ord($ch[0]);
        if ($n === 1) {
            return $c;
        }
        if ($n === 2) {
            return ($c & 0x1F) << 6 | (\ord($ch[1]) & 0x3F);
        }
        if ($n === 3) {
            return ($c & 0x0F) << 12 | (\ord($ch[1]) & 0x3F) << 6 | (\ord($ch[2]) & 0x3F);
        }
        return 0x3F;
    }

    /**
     * A pattern of the UTF-8 bytes of a set of characters, for well-formed
     * UTF-8: read byte by byte, it is quicker than a class of characters.
     *
     * @param list<array{int, int}> $ranges
     */
    private static function bytePattern(array $ranges): string
    {
        $lasts = [];
        foreach ($ranges as [$first, $last]) {
            for ($u = $first; $u <= $last; ++$u) {
                $bytes = self::utf8($u);
                $lasts[substr($bytes, 0, -1)][] = \ord($bytes[-1]);
            }
        }
        $alternatives = [];
        foreach ($lasts as $prefix => $ends) {
            $class = '';
            foreach ($ends as $b) {
                $class .= sprintf('\\x%02X', $b);
            }
            $alternatives[] = implode('', array_map(static fn (string $c): string => sprintf('\\x%02X', \ord($c)), str_split($prefix)))
                . '[' . $class . ']';
        }
        return '/' . implode('|', $alternatives) . '/';
    }

    // ---- Conversion between charsets ----------------------------------------

    /** CP949, Big5 or Shift_JIS to UTF-8. */
    public static function toUtf8(string $in, int $from): string
    {
        return self::quickToUtf8($in, $from, true) ?? self::byRuns($in, self::RUNS[$from],
            static fn (string $run): string => self::quickToUtf8($run, $from) ?? self::slowToUtf8($run, $from),
            static fn (string $byte): string => $from === self::SJIS ? self::slowToUtf8($byte, $from) : '?',
            static fn (string $all): string => self::slowToUtf8($all, $from));
    }

    /**
     * A text that the quick road refused, cut into runs of well-formed text
     * (each tried the quick way again, for what spoiled the whole is mostly
     * a byte or two) and what lies between them, each piece converted by
     * its own function; $whole converts the text should the pattern engine
     * give up on it.
     */
    private static function byRuns(string $in, string $pattern, \Closure $run, \Closure $between, \Closure $whole): string
    {
        $out = preg_replace_callback($pattern, static fn (array $m): string => $m['run'] !== null ? $run($m['run']) : $between($m[0]),
            $in, -1, $count, PREG_UNMATCHED_AS_NULL);
        return $out ?? $whole($in);
    }

    /**
     * preg_replace_callback() for the roads that take one character at a
     * time: their patterns never backtrack far, but a script may have set
     * the pattern limits lower than even they need.
     */
    private static function replace(string $pattern, \Closure $callback, string $in): string
    {
        return self::withRoom(static fn (): ?string => preg_replace_callback($pattern, $callback, $in));
    }

    /**
     * Runs $work, and when the pattern engine gave up (null), once more with
     * PHP's default limits for patterns.
     *
     * @template T
     * @param \Closure(): (T|null) $work
     * @return T
     */
    private static function withRoom(\Closure $work): mixed
    {
        $result = $work();
        if ($result !== null) {
            return $result;
        }
        $backtrack = ini_get('pcre.backtrack_limit');
        $recursion = ini_get('pcre.recursion_limit');
        ini_set('pcre.backtrack_limit', '1000000');
        ini_set('pcre.recursion_limit', '100000');
        try {
            return $work() ?? throw new \LogicException('patterns failed: ' . preg_last_error_msg());
        } finally {
            ini_set('pcre.backtrack_limit', (string) $backtrack);
            ini_set('pcre.recursion_limit', (string) $recursion);
        }
    }

    /** mbstring's answer where it is the tables' answer, else null. */
    private static function quickToUtf8(string $in, int $from, bool $whole = false): ?string
    {
        $before = mb_substitute_character();
        mb_substitute_character(0x10FFFF);
        // mbstring reads EUC-KR a little quicker than UHC and, wherever it
        // reads it at all, as it reads UHC: a long text whose first
        // kilobyte it reads so is read so whole, and read again as UHC
        // should it hold what EUC-KR lacks (CP949's extension characters)
        // after all. (Shorter texts, and the runs of a refused text, gain
        // too little to risk reading them twice.)
        $out = $whole && $from === self::CP949 && \strlen($in) >= 8192
            && self::readsAsEucKr(substr($in, 0, 1024))
            ? mb_convert_encoding($in, 'UTF-8', 'EUC-KR') : self::REFUSED;
        if (str_contains($out, self::REFUSED)) {
            $out = mb_convert_encoding($in, 'UTF-8', self::MB_NAMES[$from]);
            if (str_contains($out, self::REFUSED)) {
                mb_substitute_character($before);
                return null;
            }
        }
        mb_substitute_character($before);
        if ($from === self::CP949) {
            // Both of its exceptions are the only UTF-8 with these bytes.
            return str_contains($out, "\xC2\xAE") || str_contains($out, "\xE2\x82\xAC") ? null : $out;
        }
        if ($from === self::SJIS) {
            return str_contains($out, "\xEF\xBC\xBC") ? null : $out;
        }
        // Big5: the seven ideographs of the set come only from F9D6-F9DC,
        // which an input without those bytes cannot hold; the rest of the
        // set lies outside the ideographs, where a search is quick.
        if (preg_match('/\xF9[\xD6-\xDC]/', $in) === 0) {
            return preg_match(self::$otherwise['d5'] ??= self::bytePattern(
                array_filter(self::MB_DECODED_OTHERWISE[$from], self::notIdeographs(...))
            ), $out) === 0 ? $out : null;
        }
        return preg_match(self::$otherwise["d$from"] ??= self::bytePattern(self::MB_DECODED_OTHERWISE[$from]), $out) === 0
            ? $out : null;
    }

    /** Whether mbstring reads a piece of a text as EUC-KR: all of it, but for a lead byte the cut left alone at the end. */
    private static function readsAsEucKr(string $piece): bool
    {
        $out = mb_convert_encoding($piece, 'UTF-8', 'EUC-KR');
        $at = strpos($out, self::REFUSED);
        return $at === false || $at === \strlen($out) - 4;
    }

    private static function slowToUtf8(string $in, int $from): string
    {
        $memo = &self::$decoded[$from];
        $memo ??= [];
        return self::replace(self::CHARACTERS[$from], static function (array $m) use (&$memo, $from): string {
            $ch = $m[0];
            if (isset($memo[$ch])) {
                return $memo[$ch];
            }
            [, $u] = self::decodeOne($ch, 0, $from);
            return $memo[$ch] = self::utf8($u);
        }, $in);
    }

    /** UTF-8 to CP949, Big5 or Shift_JIS. */
    public static function fromUtf8(string $in, int $to): string
    {
        return self::quickFromUtf8($in, $to) ?? self::byRuns($in, self::UTF8_RUNS,
            static fn (string $run): string => self::quickFromUtf8($run, $to) ?? self::slowFromUtf8($run, $to),
            static fn (string $one): string => self::slowFromUtf8($one, $to),
            static fn (string $all): string => self::slowFromUtf8($all, $to));
    }

    /** mbstring's (or iconv's) answer where it is the tables' answer, else null. */
    private static function quickFromUtf8(string $in, int $to): ?string
    {
        // Well-formed UTF-8 (PHP remembers a string found so) without a
        // character that mbstring encodes otherwise.
        // (On a short text CP949's two are one search as characters, which
        // fails on malformed UTF-8; elsewhere bytes are quicker to search.)
        if ($to === self::CP949 && \strlen($in) < 4096 ? preg_match('/[\x{AE}\x{20AC}]/u', $in) === 0
            : preg_match('//u', $in) === 1 && preg_match(self::$otherwise["e$to"] ??= self::bytePattern(
                $to === self::BIG5 ? array_filter(self::MB_ENCODED_OTHERWISE[$to], self::notIdeographs(...)) : self::MB_ENCODED_OTHERWISE[$to]
            ), $in) === 0) {
            // iconv writes CP949 and Shift_JIS quicker than mbstring, as the
            // tables do wherever mbstring does, but fails on a character
            // without a code (then mbstring writes its "?").
            if (\strlen($in) >= 4096 && $to !== self::BIG5 && (self::$iconv ??= \in_array('iconv', get_loaded_extensions(), true))) {
                set_error_handler(self::$quiet ??= static fn (): bool => true);
                try {
                    $out = iconv('UTF-8', $to === self::CP949 ? 'CP949' : 'SHIFT_JIS', $in);
                } finally {
                    restore_error_handler();
                }
                if ($out !== false) {
                    return $out;
                }
            }
            $before = mb_substitute_character();
            if ($before !== 0x3F) {
                mb_substitute_character(0x3F);
            }
            $out = mb_convert_encoding($in, self::MB_NAMES[$to], 'UTF-8');
            if ($before !== 0x3F) {
                mb_substitute_character($before);
            }
            // Big5: the seven ideographs of the set are the only characters
            // mbstring writes as F9D6-F9DC, codes the tables leave empty, so
            // output without those bytes held none of them.
            return $to !== self::BIG5 || preg_match('/\xF9[\xD6-\xDC]/', $out) === 0 ? $out : null;
        }
        return null;
    }

    /** @param array{int, int} $range */
    private static function notIdeographs(array $range): bool
    {
        return $range[0] < 0x4E00 || $range[0] > 0x9FFF;
    }

    private static function slowFromUtf8(string $in, int $to): string
    {
        $memo = &self::$encoded[$to];
        $memo ??= [];
        $codes = self::$reverse[$to] ?? self::reverse($to);
        return self::replace(self::UTF8_CHARACTER, static function (array $m) use (&$memo, $codes): string {
            $ch = $m[0];
            if (isset($memo[$ch])) {
                return $memo[$ch];
            }
            $u = self::utf8Value($ch);
            return $memo[$ch] = $u < 0x80 ? \chr($u) : ($codes[$u] ?? '?');
        }, $in);
    }

    /** UTF-8 to CP949 with every extension character written as "&#%d;". */
    public static function utf8ToEucKr(string $in): string
    {
        return self::ncrEncode(self::fromUtf8($in, self::CP949), true);
    }

    // ---- Numeric character references ---------------------------------------

    /**
     * CP949 to references: only the extension characters, or every
     * two-byte character.
     */
    public static function ncrEncode(string $in, bool $extensionsOnly): string
    {
        if ($extensionsOnly) {
            // Without these bytes no extension code can stand anywhere, and
            // the text comes back as it is.
            if (preg_match('/[\x81-\xA0]|[\xA1-\xC6][\x41-\x80]/', $in) === 0) {
                return $in;
            }
            // The codes of plain EUC-KR are passed over whole, so that the
            // search goes on at the next character; a byte that begins no
            // code is passed over alone.
            return self::replace(
                '/(?:[\xA1-\xC6][\xA1-\xFE]|[\xC7\xC8][\x41-\x5A\x61-\x7A\x81-\xFE]|[\xCA-\xFD][\xA1-\xFE])(*SKIP)(*FAIL)'
                . '|[\x81-\xA0][\x41-\xFE]|[\xA1-\xC6][\x41-\xA0]/',
                self::$extensionReference ??= static function (array $m): string {
                    $t = \ord($m[0][1]);
                    if (($t >= 0x5B && $t <= 0x60) || ($t >= 0x7B && $t <= 0x80)) {
                        // No code: a byte below 0x80 is read again on its own.
                        return $t < 0x80 ? '?' . $m[0][1] : '?';
                    }
                    return '&#' . self::cp949Cell(\ord($m[0][0]), $t) . ';';
                },
                $in,
            );
        }
        return self::quickReferences($in) ?? self::byRuns(
            $in,
            '/(?<run>(?:[\x00-\x7F]|[\x81-\xC8][\x41-\x5A\x61-\x7A\x81-\xFE]|[\xCA-\xFD][\xA1-\xFE]){1,100}+)|[\x80-\xFF][\x80-\xFF]?/',
            static fn (string $run): string => self::quickReferences($run) ?? self::slowReferences($run),
            static fn (string $broken): string => self::slowReferences($broken),
            static fn (string $all): string => self::slowReferences($all),
        );
    }

    /** Every two-byte character as a reference by mbstring, where it reads them as the tables do; else null. */
    private static function quickReferences(string $in): ?string
    {
        // Text that mbstring reads without complaint, where it reads every
        // code as the tables do (all but the two it fills in row A2).
        if (!str_contains($in, "\xA2\xE6") && !str_contains($in, "\xA2\xE7")) {
            return mb_check_encoding($in, 'UHC') ? mb_encode_numericentity($in, [0x80, 0xFFFF, 0, 0xFFFF], 'UHC') : null;
        }
        // The same bytes may stand across two codes: the UTF-8 form tells.
        $utf8 = self::quickToUtf8($in, self::CP949);
        return $utf8 === null ? null : mb_encode_numericentity($utf8, [0x80, 0xFFFF, 0, 0xFFFF], 'UTF-8');
    }

    private static function slowReferences(string $in): string
    {
        return self::replace(
            '/[\x81-\xC8][\x41-\x5A\x61-\x7A\x81-\xFE]|[\xCA-\xFD][\xA1-\xFE]|[\x80-\xFF][\x80-\xFF]?/',
            static function (array $m): string {
                $c = \ord($m[0][0]);
                if (\strlen($m[0]) === 2 && self::isCp949Code($c, $t = \ord($m[0][1]))) {
                    return '&#' . self::cp949Cell($c, $t) . ';';
                }
                // A lead that completes nothing is "?"; 0x80, 0xC9, 0xFE and
                // 0xFF lead nothing and stand; a high byte after either goes.
                return ($c >= 0x81 && $c <= 0xC8) || ($c >= 0xCA && $c <= 0xFD) ? '?' : $m[0][0];
            },
            $in,
        );
    }

    /**
     * Five-character references ("&#44032;") whose number has a CP949 code
     * become that code; everything else stays.
     */
    public static function ncrDecode(string $in): string
    {
        if (!str_contains($in, '&#')) {
            return $in;
        }
        // A place that holds no reference leaves its "&" alone and the
        // search goes on at the next byte.
        $codes = self::$reverse[self::CP949] ?? self::reverse(self::CP949);
        $last = \strlen($in) - 8;
        $out = '';
        $done = 0;
        for ($at = strpos($in, '&#'); $at !== false && $at <= $last; $at = strpos($in, '&#', $at)) {
            if ($in[$at + 7] === ';' && ($code = $codes[self::referenceNumber(substr($in, $at + 2, 5))] ?? null) !== null) {
                $out .= substr($in, $done, $at - $done) . $code;
                $done = $at += 8;
            } else {
                ++$at;
            }
        }
        return $done === 0 ? $in : $out . substr($in, $done);
    }

    /**
     * The five bytes of a reference read as a C integer: leading white
     * space, one sign, then digits up to the first other byte; -1 outside
     * 0 to 65535.
     */
    private static function referenceNumber(string $five): int
    {
        if (strspn($five, "0123456789") === 5) {
            $v = (int) $five;
            return $v <= 0xFFFF ? $v : -1;
        }
        $i = 0;
        while ($i < 5 && strpos(" \t\n\v\f\r", $five[$i]) !== false) {
            ++$i;
        }
        $negative = false;
        if ($i < 5 && ($five[$i] === '+' || $five[$i] === '-')) {
            $negative = $five[$i++] === '-';
        }
        $v = 0;
        while ($i < 5 && $five[$i] >= '0' && $five[$i] <= '9') {
            $v = $v * 10 + \ord($five[$i++]) - 0x30;
        }
        if ($negative) {
            $v = -$v;
        }
        return $v >= 0 && $v <= 0xFFFF ? $v : -1;
    }

    // ---- Naked Unicode ------------------------------------------------------

    /** CP949 to start + upper-case hexadecimal value + end per two-byte character. */
    public static function nakedEncode(string $in, string $start, string $end): string
    {
        return self::quickNaked($in, $start, $end) ?? self::byRuns(
            $in,
            '/(?<run>(?:[\x00-\x7F]|[\x81-\xC8][\x41-\x5A\x61-\x7A\x81-\xFE]|[\xCA-\xFD][\xA1-\xFE]){1,100}+)|[\x81-\xC8\xCA-\xFD]/',
            static fn (string $run): string => self::quickNaked($run, $start, $end) ?? self::slowNaked($run, $start, $end),
            // A lead whose next byte completes nothing leaves that byte to
            // be read on its own.
            static fn (string $lead): string => '?',
            static fn (string $all): string => self::slowNaked($all, $start, $end),
        );
    }

    /** The escapes by mbstring where that is the tables' answer, else null. */
    private static function quickNaked(string $in, string $start, string $end): ?string
    {
        if (!str_contains($in, '&')) {
            $utf8 = self::quickToUtf8($in, self::CP949);
            if ($utf8 !== null) {
                // Every "&#x" of the references is one mbstring wrote.
                $quote = static fn (string $s): string => str_replace(['\\', '$'], ['\\\\', '\\$'], $s);
                return (string) preg_replace(
                    '/&#x([0-9A-F]+);/',
                    $quote($start) . '${1}' . $quote($end),
                    mb_encode_numericentity($utf8, [0x80, 0xFFFF, 0, 0xFFFF], 'UTF-8', true),
                );
            }
        }
        return null;
    }

    private static function slowNaked(string $in, string $start, string $end): string
    {
        return self::replace(
            '/[\x81-\xC8][\x41-\x5A\x61-\x7A\x81-\xFE]|[\xCA-\xFD][\xA1-\xFE]|[\x81-\xC8\xCA-\xFD]/',
            static function (array $m) use ($start, $end): string {
                if (\strlen($m[0]) === 1) {
                    // A lead whose next byte completes nothing leaves that
                    // byte to be read on its own.
                    return '?';
                }
                return $start . strtoupper(dechex(self::cp949Cell(\ord($m[0][0]), \ord($m[0][1])))) . $end;
            },
            $in,
        );
    }

    /**
     * start + four hexadecimal digits + end with a CP949 code become that
     * code, or "&#%d;" for an extension character when $references is set.
     */
    public static function nakedDecode(string $in, bool $references, string $start, string $end): string
    {
        $codes = null;
        $digits = \strlen($start);
        $escape = $digits + 4 + \strlen($end);
        $out = '';
        $done = 0;
        // An escape without a code leaves its first byte, and the search
        // goes on at the next.
        for ($at = self::nextEscape($in, 0, $start, $end); $at !== null; $at = self::nextEscape($in, $next, $start, $end)) {
            $u = hexdec(substr($in, $at + $digits, 4));
            $code = ($codes ??= self::$reverse[self::CP949] ?? self::reverse(self::CP949))[$u] ?? null;
            if ($code === null) {
                $next = $at + 1;
                continue;
            }
            if ($references && self::isExtensionCode(\ord($code[0]), \ord($code[1]))) {
                $code = '&#' . $u . ';';
            }
            $out .= substr($in, $done, $at - $done) . $code;
            $done = $next = $at + $escape;
        }
        return $done === 0 ? $in : $out . substr($in, $done);
    }

    /** Where the next place at or after $from holds start, four hexadecimal digits and end; null for none. */
    private static function nextEscape(string $in, int $from, string $start, string $end): ?int
    {
        $n = \strlen($in);
        $digits = \strlen($start);
        $escape = $digits + 4 + \strlen($end);
        if ($start === '') {
            $found = null;
            self::withRoom(static function () use ($in, $from, $end, &$found): ?bool {
                $r = preg_match('/(?=[0-9A-Fa-f]{4}' . preg_quote($end, '/') . ')/', $in, $found, PREG_OFFSET_CAPTURE, $from);
                return $r === false ? null : true;
            });
            return $found ? $found[0][1] : null;
        }
        for ($at = strpos($in, $start, $from); $at !== false; $at = strpos($in, $start, $at + 1)) {
            if ($at + $escape > $n) {
                return null;
            }
            if (strspn($in, '0123456789abcdefABCDEF', $at + $digits, 4) === 4
                && ($end === '' || substr_compare($in, $end, $at + $digits + 4, \strlen($end)) === 0)) {
                return $at;
            }
        }
        return null;
    }
}
