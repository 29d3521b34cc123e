<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Html;

/**
 * Messages and redirects written into the page: an alert box with a step
 * back or a redirect for graphical browsers, plain text with a timed
 * redirect otherwise.
 */
final class Notice
{
    private const HISTORY_HEAD = "<SCRIPT>\nalert('";
    private const HISTORY_TAIL = "');\nhistory.back();\n</SCRIPT>\n";
    private const ALERT_HEAD = "<SCRIPT>\nalert('";
    private const ALERT_TAIL = "')\n</SCRIPT>\n";
    private const REFRESH_HEAD = '<META http-equiv="refresh" content="';
    private const REFRESH_TAIL = "\">\n";

    /** The bytes the alert text treats apart; every other byte is copied. */
    private const SPECIAL = "\\\n\r'#<\xE2";

    private function __construct()
    {
    }

    /** Lynx, Links and w3m show no alert boxes. */
    public static function isTextBrowser(string $agent): bool
    {
        return str_contains($agent, 'Lynx') || str_contains($agent, 'Links') || str_contains($agent, 'w3m');
    }

    /** What perror_lib prints: an empty message, action or delay stand for their defaults. */
    public static function perrorText(string $message, int $flag, string $action, int $delay, string $agent): string
    {
        if ($message === '') {
            $message = 'Problem in your request!';
        }
        if ($action === '') {
            $action = '1';
        }
        if ($delay === 0) {
            $delay = 5;
        }
        return self::compose($message, $flag, $action, $delay, $agent) . "\n";
    }

    /**
     * action "1": go back (alert) or nothing (plain); "notice": nothing;
     * anything else: the address to go to.
     */
    public static function compose(string $message, int $flag, string $action, int $delay, string $agent): string
    {
        $back = $action === '1';
        $stay = $back || $action === 'notice';
        if ($flag !== 0 && $agent !== '' && !self::isTextBrowser($agent)) {
            $out = ($back ? self::HISTORY_HEAD : self::ALERT_HEAD) . self::escapeAlert($message)
                . ($back ? self::HISTORY_TAIL : self::ALERT_TAIL) . "\n";
            if (!$stay) {
                $out .= self::refreshLine(0, self::encodeAddress($action, true)) . "\n";
            }
            return $out;
        }
        $out = $message . "\n\n";
        if (!$stay) {
            $out .= self::refreshLine($delay, self::encodeAddress($action, true)) . "\n";
        }
        return $out;
    }

    public static function refreshLine(int $delay, string $encodedAddress): string
    {
        return self::REFRESH_HEAD . $delay . ';URL=' . $encodedAddress . self::REFRESH_TAIL;
    }

    /**
     * An address made safe for a META refresh attribute: quotes, angle
     * brackets and control bytes are percent-encoded; spaces too when asked.
     */
    public static function encodeAddress(string $address, bool $spaces): string
    {
        static $unsafe = null;
        if ($unsafe === null) {
            $unsafe = implode('', array_map('chr', range(0, 0x1F))) . "\x7F\"<>";
        }
        $set = $spaces ? $unsafe . ' ' : $unsafe;
        if (strcspn($address, $set) === \strlen($address)) {
            return $address;
        }
        $out = '';
        $at = 0;
        $length = \strlen($address);
        while ($at < $length) {
            $plain = strcspn($address, $set, $at);
            $out .= substr($address, $at, $plain);
            $at += $plain;
            if ($at < $length) {
                $out .= '%' . strtoupper(bin2hex($address[$at]));
                ++$at;
            }
        }
        return $out;
    }

    /**
     * The message as the body of a single-quoted JavaScript string inside a
     * SCRIPT element: escapes the caller wrote (\n, \t, \xNN, \uNNNN, ...)
     * keep their meaning, any other backslash shows as written, and no
     * message can end the string or the element or make the script fail to
     * run.
     */
    public static function escapeAlert(string $message): string
    {
        $n = \strlen($message);
        $i = strcspn($message, self::SPECIAL);
        if ($i === $n) {
            return $message;
        }
        $out = substr($message, 0, $i);
        while ($i < $n) {
            $c = $message[$i];
            switch ($c) {
                case '\\':
                    // A run of backslashes right before a quote, a "#" or the
                    // end would otherwise take the escape meant for that
                    // quote, or the closing quote itself; doubled, each shows
                    // as one backslash.
                    $length = strspn($message, '\\', $i);
                    $run = $i + $length;
                    if ($run === $n || $message[$run] === "'" || $message[$run] === '#') {
                        $out .= str_repeat('\\', 2 * $length);
                    } else {
                        // Pairs stand for one backslash each; a last one on
                        // its own begins an escape with what follows, and is
                        // doubled where that is no escape.
                        $out .= str_repeat('\\', $length);
                        if ($length % 2 === 1 && !self::beginsEscape($message, $run - 1)) {
                            $out .= '\\';
                        }
                    }
                    $i = $run;
                    break;
                case "\n":
                    $out .= '\n';
                    ++$i;
                    break;
                case "\r":
                    $out .= '\r';
                    ++$i;
                    break;
                case "'":
                    $out .= "\\'";
                    ++$i;
                    break;
                case '#':
                    $out .= '\#';
                    ++$i;
                    break;
                case '<':
                    // "</" would end the SCRIPT element and "<!--" would
                    // change how the page reads its end; the backslash is
                    // invisible in the string.
                    if ($i + 1 < $n && $message[$i + 1] === '/') {
                        $out .= '<\/';
                        $i += 2;
                    } elseif (substr($message, $i + 1, 3) === '!--') {
                        $out .= '<\!';
                        $i += 2;
                    } else {
                        $out .= '<';
                        ++$i;
                    }
                    break;
                default:
                    // 0xE2: U+2028 and U+2029 in UTF-8, raw, end the string in
                    // older engines. No EUC-KR or CP949 text holds these bytes
                    // in a row: 0x80 is neither a lead nor a trail byte there.
                    if (self::lineSeparatorAt($message, $i)) {
                        $out .= $message[$i + 2] === "\xA8" ? '\u2028' : '\u2029';
                        $i += 3;
                    } else {
                        $out .= $c;
                        ++$i;
                    }
                    break;
            }
            $plain = strcspn($message, self::SPECIAL, $i);
            if ($plain > 0) {
                $out .= substr($message, $i, $plain);
                $i += $plain;
            }
        }
        return $out;
    }

    private static function lineSeparatorAt(string $text, int $at): bool
    {
        return $at + 2 < \strlen($text) && $text[$at] === "\xE2" && $text[$at + 1] === "\x80"
            && ($text[$at + 2] === "\xA8" || $text[$at + 2] === "\xA9");
    }

    /**
     * Whether the backslash at $at and what follows it are an escape that
     * any script engine reads as the caller meant, strict mode included.
     * Octal escapes and "\0" before a digit are refused by strict code, and
     * in Korean text a backslash before a number is a won sign ("\5000"),
     * so those are not taken as escapes. A backslash before a line break
     * would join the lines in the script, and the break itself is written
     * as an escape, so it is not one either.
     */
    private static function beginsEscape(string $text, int $at): bool
    {
        $n = \strlen($text);
        if ($at + 1 >= $n) {
            return false;
        }
        $c = $text[$at + 1];
        if ($c === "\n" || $c === "\r" || self::lineSeparatorAt($text, $at + 1)) {
            return false;
        }
        if ($c === '0') {
            return $at + 2 >= $n || strspn($text, '0123456789', $at + 2, 1) === 0;
        }
        if ($c >= '1' && $c <= '9') {
            return false;
        }
        if ($c === 'x') {
            return $at + 3 < $n && strspn($text, '0123456789abcdefABCDEF', $at + 2, 2) === 2;
        }
        if ($c !== 'u') {
            return true;
        }
        if ($at + 2 < $n && $text[$at + 2] === '{') {
            // a code point of any number of hex digits up to 10FFFF
            $digits = strspn($text, '0123456789abcdefABCDEF', $at + 3);
            $end = $at + 3 + $digits;
            if ($digits === 0) {
                return false;
            }
            $value = ltrim(substr($text, $at + 3, $digits), '0');
            if (\strlen($value) > 6 || hexdec($value === '' ? '0' : $value) > 0x10FFFF) {
                return false;
            }
            return $end < $n && $text[$end] === '}';
        }
        if ($at + 5 >= $n) {
            return false;
        }
        return strspn($text, '0123456789abcdefABCDEF', $at + 2, 4) === 4;
    }
}
