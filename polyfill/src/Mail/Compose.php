<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Mail;

use Velmar\Polyfill\Files\Quiet;

/**
 * A complete MIME message: the header section, a multipart/alternative
 * pair of plain text and HTML, and an optional file attached in a
 * multipart/mixed frame. A failure ends the script: its text waits in
 * $fatal for the caller, which raises it after the warnings met before it.
 */
final class Compose
{
    private const MAX_HEADER_LINE = 998;
    private const ENCODED_LINE = 76;
    private const FOLDED_LINE = 78;
    private const EMAIL = '/^[A-Za-z0-9\xa1-\xfe._-]+@[A-Za-z0-9\xa1-\xfe_-]+\.[A-Za-z0-9._-]+$/D';

    /** @var list<string> warnings met so far, raised by the caller */
    public array $warnings = [];
    public ?string $fatal = null;

    private int $lastSeconds = -1;
    private int $lastMicros = -1;
    private ?int $moment = null;

    private static ?int $draw = null;
    private static int $made = 0;

    /** One message; null with $fatal set when it cannot be made. */
    public function message(string $language, string $sender, string $recipients, string $subject, string $html,
                            string $text, string $attachment, bool $allowed): ?string
    {
        $label = self::label($language);
        if ($sender === '') {
            return $this->fail("Don't exist FROM address.");
        }
        $from = $this->split($sender);
        if (!$this->valid($from[0])) {
            return $this->fail($from[0] . ' is invalid email address form.');
        }
        $fromText = self::namedEntry($from, $label, 6);
        $to = $this->toList($recipients, $label);
        if ($to === null) {
            return null;
        }
        if ($subject === '') {
            return $this->fail("Don't exists mail subject.");
        }
        $subjectText = self::phrase($subject, $label, 9, 0);
        $alternative = $this->boundary();

        $attached = $attachment !== '';
        $mixed = '';
        $content = '';
        $partHeader = '';
        if ($attached) {
            $mixed = $this->boundary();
            $bytes = null;
            if ($allowed && !str_contains($attachment, "\0")) {
                Quiet::on();
                if (is_file($attachment)) {
                    $read = file_get_contents($attachment);
                    $bytes = \is_string($read) ? $read : null;
                }
                Quiet::off();
            }
            if ($bytes === null) {
                return $this->fail("Can't open attach file '" . str_replace("\0", '\\0', $attachment) . "' in read mode");
            }
            $content = $bytes;
            $name = self::fileName($attachment);
            $partHeader = self::attachmentHeaders(MimeTypes::forName($name), $name, $label);
        }

        $local = $this->split($sender)[0];
        $at = strpos($local, '@');
        $id = $this->idDigits() . self::idNumber() . '@' . ($at === false ? $local : substr($local, 0, $at));
        $header = 'Message-ID: <' . $id . ">\r\n"
            . 'From: ' . $fromText . "\r\n"
            . "MIME-Version: 1.0\r\n"
            . 'Date: ' . $this->date() . "\r\n"
            . 'To: ' . $to . "\r\n"
            . 'Subject: ' . $subjectText . "\r\n"
            . 'Content-Type: multipart/' . ($attached ? 'mixed' : 'alternative') . ";\r\n"
            . '              boundary="' . ($attached ? $mixed : $alternative) . "\"\r\n\r\n";

        if ($html === '') {
            return $this->fail("Don't exist mail body context");
        }
        $plain = $text === '' ? self::trim(self::htmlToText($html)) : self::trim($text);
        $html = self::trim($html);

        $header .= "\r\nThis is a multi-part message in MIME format.\r\n";
        if ($attached) {
            $header .= "\r\n--" . $mixed . "\r\nContent-Type: multipart/alternative;\r\n"
                . '              boundary="' . $alternative . "\"\r\n\r\n";
        }
        $out = $header . "\r\n--" . $alternative . "\r\nContent-Type: text/plain; charset=" . $label
            . "\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            . self::base64Lines($plain)
            . "\r\n\r\n--" . $alternative . "\r\nContent-Type: text/html; charset=" . $label
            . "\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            . self::base64Lines($html)
            . "\r\n\r\n--" . $alternative . "--\r\n\r\n";
        if (!$attached) {
            return $out;
        }
        return $out . '--' . $mixed . "\r\n" . $partHeader . "\r\n" . self::base64Lines($content)
            . "\r\n\r\n--" . $mixed . "--\r\n";
    }

    private function fail(string $message): null
    {
        $this->fatal = $message;
        return null;
    }

    /** Blanks as the extension trims them: space, tab, line feed, vertical tab, form feed, return. */
    public static function trim(string $text): string
    {
        return trim($text, " \t\n\x0b\x0c\r");
    }

    /** "EUC-KR" for ko, euc-kr and cp949, "UTF-8" for utf-8 and utf8, else "US-ASCII". */
    public static function label(string $language): string
    {
        $t = strtolower(self::trim($language));
        return match ($t) {
            'ko', 'euc-kr', 'cp949' => 'EUC-KR',
            'utf-8', 'utf8' => 'UTF-8',
            default => 'US-ASCII',
        };
    }

    // ---- addresses ---------------------------------------------------------------

    /** @return array{string, string} the address and the name of "Name <address>" or a bare address */
    private function split(string $item): array
    {
        if (!str_contains($item, '<')) {
            return [self::trim($item), ''];
        }
        return [self::trim($this->replaced('/[^<]*<([^>]+)>.*/i', $item)),
            self::trim($this->replaced('/([^<]*)<[^>]+>.*/i', $item))];
    }

    private function replaced(string $pattern, string $text): string
    {
        $out = preg_replace($pattern, '\1', $text);
        if (\is_string($out)) {
            return $out;
        }
        $this->warnings[] = self::patternError();
        return $text;
    }

    private function valid(string $address): bool
    {
        $r = preg_match(self::EMAIL, $address);
        return $r === 1;
    }

    public static function patternError(): string
    {
        return match (preg_last_error()) {
            PREG_BACKTRACK_LIMIT_ERROR => 'Backtrack limit exhausted',
            PREG_RECURSION_LIMIT_ERROR => 'Recursion limit exhausted',
            PREG_JIT_STACKLIMIT_ERROR => 'JIT stack limit exhausted',
            default => 'Internal error',
        };
    }

    private function toList(string $recipients, string $label): ?string
    {
        if ($recipients === '') {
            return $this->fail("Don't exist TO address.");
        }
        $entries = [];
        $first = true;
        foreach (explode(',', $recipients) as $item) {
            if ($item === '') {
                continue;
            }
            $isFirst = $first;
            $first = false;
            $entry = $this->split($item);
            if (!$this->valid($entry[0])) {
                continue;
            }
            if ($isFirst && $entry[1] === '' && str_contains($item, '<')) {
                $entry[0] = '<' . $entry[0] . '>';
            }
            $entries[] = $entry;
        }
        if ($entries === []) {
            return $this->fail("Don't exist valid TO address.");
        }
        $list = '';
        $column = 4;
        $count = \count($entries);
        foreach ($entries as $i => $entry) {
            $comma = $i + 1 < $count ? 1 : 0;
            if ($i === 0) {
                $list = self::namedEntry($entry, $label, $column, $comma);
                $column = self::columnAfter($list, $column);
                continue;
            }
            if ($column + 1 <= self::MAX_HEADER_LINE) {
                $list .= ',';
                ++$column;
            } else {
                $list .= "\r\n ,";
                $column = 2;
            }
            $text = self::namedEntry($entry, $label, $column + 1, $comma);
            $cr = strpos($text, "\r");
            $firstLine = $cr === false ? \strlen($text) : $cr;
            $room = $cr === false ? $comma : 0;
            if ($column + 1 + $firstLine + $room <= self::MAX_HEADER_LINE) {
                $list .= ' ';
                $column = self::columnAfter($text, $column + 1);
            } else {
                $list .= "\r\n ";
                $text = self::namedEntry($entry, $label, 1, $comma);
                $column = self::columnAfter($text, 1);
            }
            $list .= $text;
        }
        return $list;
    }

    private static function columnAfter(string $text, int $column): int
    {
        $brk = strrpos($text, "\n");
        return $brk === false ? $column + \strlen($text) : \strlen($text) - $brk - 1;
    }

    /** @param array{string, string} $item */
    private static function namedEntry(array $item, string $label, int $column, int $after = 0): string
    {
        [$address, $name] = $item;
        if ($name === '') {
            return $address;
        }
        return self::phrase($name, $label, $column, \strlen($address) + 3 + $after) . ' <' . $address . '>';
    }

    // ---- encoded words -------------------------------------------------------------

    private static function word(string $bytes, string $label): string
    {
        return '=?' . $label . '?B?' . base64_encode($bytes) . '?=';
    }

    private static function characterLength(string $text, int $i, bool $eucKr): int
    {
        $c = \ord($text[$i]);
        $left = \strlen($text) - $i;
        if ($eucKr) {
            return $c >= 0x81 && $c <= 0xfe && $left >= 2 ? 2 : 1;
        }
        $n = $c >= 0xf0 && $c <= 0xf7 ? 4 : ($c >= 0xe0 ? 3 : ($c >= 0xc0 ? 2 : 1));
        if ($c >= 0xf8) {
            $n = 1;
        }
        if ($n > $left) {
            return 1;
        }
        for ($k = 1; $k < $n; ++$k) {
            if ((\ord($text[$i + $k]) & 0xc0) !== 0x80) {
                return 1;
            }
        }
        return $n;
    }

    private static function wordBytes(string $label, int $column): int
    {
        $frame = \strlen($label) + 7;
        $room = self::ENCODED_LINE > $column + $frame + 4 ? self::ENCODED_LINE - $column - $frame : 4;
        return intdiv($room, 4) * 3;
    }

    private static function phrase(string $text, string $label, int $column, int $tail): string
    {
        $single = self::word($text, $label);
        if ($column + \strlen($single) + $tail <= self::MAX_HEADER_LINE) {
            return $single;
        }
        $eucKr = $label === 'EUC-KR';
        $out = '';
        $i = 0;
        $n = \strlen($text);
        while ($i < $n) {
            $budget = self::wordBytes($label, $out === '' ? $column : 1);
            $end = $i;
            while ($end < $n) {
                $len = self::characterLength($text, $end, $eucKr);
                if ($end + $len - $i > $budget && $end > $i) {
                    break;
                }
                $end += $len;
            }
            if ($out !== '') {
                $out .= "\r\n ";
            }
            $out .= self::word(substr($text, $i, $end - $i), $label);
            $i = $end;
        }
        return $out;
    }

    // ---- the attachment --------------------------------------------------------------

    private static function fileName(string $path): string
    {
        $cut = strrpos($path, '/');
        if ($cut === false) {
            $cut = strrpos($path, '\\');
        }
        return $cut === false ? $path : substr($path, $cut + 1);
    }

    private static function quotedName(string $name): string
    {
        return strtr($name, "\"\\\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13"
            . "\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f", str_repeat('_', 35));
    }

    private static function percent(string $bytes): string
    {
        return preg_replace_callback('/[^A-Za-z0-9!#$&+\-.^_`|~]/', static fn (array $m): string => sprintf('%%%02X', \ord($m[0])), $bytes);
    }

    private static function percentSize(string $bytes): int
    {
        return \strlen($bytes) + 2 * preg_match_all('/[^A-Za-z0-9!#$&+\-.^_`|~]/', $bytes);
    }

    private static function attachmentHeaders(string $type, string $fileName, string $label): string
    {
        $quoted = self::quotedName($fileName);
        if (!preg_match('/[\x80-\xff]/', $quoted)) {
            return 'Content-Type: ' . $type . '; name="' . $quoted . "\"\r\nContent-Transfer-Encoding: base64\r\n"
                . 'Content-Disposition: inline; filename="' . $quoted . "\"\r\n";
        }
        return self::typeLine($type, $quoted, $label) . "Content-Transfer-Encoding: base64\r\n"
            . self::dispositionLine($quoted, $label);
    }

    private static function dispositionLine(string $name, string $label): string
    {
        $start = 'Content-Disposition: inline;';
        $single = $start . ' filename*=' . $label . "''";
        if (\strlen($single) + self::percentSize($name) <= self::FOLDED_LINE) {
            return $single . self::percent($name) . "\r\n";
        }
        $eucKr = $label === 'EUC-KR';
        $out = $start;
        $i = 0;
        $n = \strlen($name);
        for ($piece = 0; $i < $n; ++$piece) {
            $line = ' filename*' . $piece . '*=';
            if ($piece === 0) {
                $line .= $label . "''";
            }
            $end = $i;
            $used = \strlen($line) + 1;
            while ($end < $n) {
                $len = self::characterLength($name, $end, $eucKr);
                $cost = self::percentSize(substr($name, $end, $len));
                if ($used + $cost > self::FOLDED_LINE && $end > $i) {
                    break;
                }
                $used += $cost;
                $end += $len;
            }
            $line .= self::percent(substr($name, $i, $end - $i));
            $i = $end;
            $out .= ($piece === 0 ? "\r\n" : ";\r\n") . $line;
        }
        return $out . "\r\n";
    }

    private static function typeLine(string $type, string $name, string $label): string
    {
        $single = 'Content-Type: ' . $type . '; name="';
        $word = self::word($name, $label);
        if (\strlen($single) + \strlen($word) + 1 <= self::FOLDED_LINE) {
            return $single . $word . "\"\r\n";
        }
        $eucKr = $label === 'EUC-KR';
        $out = 'Content-Type: ' . $type . ";\r\n name=\"";
        $i = 0;
        $first = true;
        $n = \strlen($name);
        while ($i < $n) {
            $budget = self::wordBytes($label, $first ? 8 : 2);
            $end = $i;
            while ($end < $n) {
                $len = self::characterLength($name, $end, $eucKr);
                if ($end + $len - $i > $budget && $end > $i) {
                    break;
                }
                $end += $len;
            }
            if (!$first) {
                $out .= "\r\n ";
            }
            $out .= self::word(substr($name, $i, $end - $i), $label);
            $first = false;
            $i = $end;
        }
        return $out . "\"\r\n";
    }

    // ---- bodies --------------------------------------------------------------------

    /** Base64 in lines of 60 characters, each full line followed by CR LF; 60 or fewer stay one line. */
    public static function base64Lines(string $bytes): string
    {
        $encoded = base64_encode($bytes);
        $n = \strlen($encoded);
        if ($n <= 60) {
            return $encoded;
        }
        $lines = chunk_split($encoded, 60, "\r\n");
        return $n % 60 === 0 ? $lines : substr($lines, 0, -2);
    }

    /**
     * The HTML with everything up to the last body start tag, everything
     * from the first body end tag, and every tag removed.
     */
    public static function htmlToText(string $html): string
    {
        $text = $html;
        $lastClose = strrpos($text, '>');
        if ($lastClose !== false) {
            $open = strripos(substr($text, 0, $lastClose), '<body');
            if ($open !== false) {
                $text = substr($text, strpos($text, '>', $open + 5) + 1);
            }
        }
        $close = stripos($text, '</body>');
        if ($close !== false) {
            $text = substr($text, 0, $close);
        }
        $n = \strlen($text);
        $out = '';
        $copied = 0;
        $nextClose = strpos($text, '>');
        $at = strpos($text, '<');
        while ($at !== false && $nextClose !== false) {
            $letter = $at + 1;
            if ($letter < $n && $text[$letter] === '/') {
                ++$letter;
            }
            $c = $letter < $n ? $text[$letter] : '';
            if ($c === '' || !(($c >= 'a' && $c <= 'z') || ($c >= 'A' && $c <= 'Z'))) {
                $at = strpos($text, '<', $at + 1);
                continue;
            }
            if ($nextClose < $letter) {
                $nextClose = strpos($text, '>', $letter);
            }
            if ($nextClose === false) {
                break;
            }
            $out .= substr($text, $copied, $at - $copied);
            $copied = $at = $nextClose + 1;
            $nextClose = $at < $n ? strpos($text, '>', $at) : false;
            $at = $at < $n ? strpos($text, '<', $at) : false;
        }
        return $out . substr($text, $copied);
    }

    // ---- stamps --------------------------------------------------------------------

    /** A new boundary on each call, from the clock; two of one message never the same. */
    private function boundary(): string
    {
        $now = gettimeofday();
        $seconds = (int) $now['sec'];
        $micros = (int) $now['usec'];
        if ($seconds < $this->lastSeconds || ($seconds === $this->lastSeconds && $micros <= $this->lastMicros)) {
            $seconds = $this->lastSeconds;
            $micros = $this->lastMicros + 1;
            if ($micros >= 1000000) {
                $micros = 0;
                ++$seconds;
            }
        }
        $this->lastSeconds = $seconds;
        $this->lastMicros = $micros;
        return self::makeBoundary($seconds, $micros);
    }

    public static function makeBoundary(int $seconds, int $micros): string
    {
        $x = sprintf('%05x%07x', $micros % 1000000, $seconds);
        $y = strtoupper(substr($x, 1, 8));
        $z = strtoupper(strrev(substr($x, -8)));
        return '--=_NextPart_000_0' . strtoupper($x[3] . $x[1] . $x[0]) . '_' . $y . '.' . $z;
    }

    private function moment(): int
    {
        return $this->moment ??= time();
    }

    private function date(): string
    {
        $t = $this->moment();
        $offset = Zone::process()->offsetAt($t);
        $minutes = intdiv($offset, 60);
        $sign = $minutes < 0 ? '-' : '+';
        $minutes = abs($minutes);
        return gmdate('D, d M Y H:i:s ', $t + $offset) . $sign . sprintf('%02d%02d', intdiv($minutes, 60), $minutes % 60);
    }

    private function idDigits(): string
    {
        $t = $this->moment();
        return gmdate('YmdHis', $t + Zone::process()->offsetAt($t));
    }

    /** The process id, five digits drawn once per process, and a six-digit count of the ids made. */
    private static function idNumber(): string
    {
        self::$draw ??= random_int(0, 99999);
        $count = self::$made++ % 1000000;
        return getmypid() . sprintf('%05d%06d', self::$draw, $count);
    }
}
