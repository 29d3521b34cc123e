<?php

declare(strict_types=1);

namespace Velmar\Polyfill\Html;

/**
 * Turns the web and e-mail addresses of a text into links, tidies the
 * links it already holds, and shows embed tags as text to browsers other
 * than Internet Explorer.
 *
 * Nineteen replacements in their order: some hide parts of the text under
 * marks so that the linking steps pass over them, and later ones take the
 * marks out again. A step whose pattern needs a byte or a word the text
 * does not hold cannot change it, so it is skipped after a cheap search;
 * some steps run only over the stretches where a match can lie. The result
 * is that of running every step over the whole text in turn (which is all
 * bench/autolink_userland.php does), and a pattern limit stops a step where
 * it stops the extension's.
 */
final class Autolink
{
    /** @var list<string>|null the patterns of steps 1 to 18, then 19 for others and 19 for MSIE */
    private static ?array $patterns = null;

    private const REPLACEMENTS = [
        "<\\1\\2\\3>",
        "<\\1\\2>",
        "<\\1 \\2=\"\\3\">",
        "\\1://\\2_HTTPAT_\\3",
        "!\\1",
        "<A\\1HREF=\"\\3_orig://\\4\" TARGET=\"_blank\">",
        "HREF=\"mailto:\\2#-#\\3\">",
        "<\\1\\2=\"\\4_orig://\\5\"",
        "\\1<A HREF=\"\\3\" TARGET=\"_blank\">\\3</a>",
        "<A HREF=\"mailto:\\1\">\\1</a>",
        "\\1",
        "</A>",
        "&\\1",
        "\\1",
        "@",
        "\\1",
        "@",
        "<\\1 BORDER=0>",
        "&lt;\\1&gt;",
        "",
    ];

    private const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
    private const WORD = self::LETTERS . '0123456789';

    /**
     * Patterns that make the same changes as a step's own in fewer tries,
     * removing what they match: the step removes a fixed text that stands
     * after a word, and no letter of that text can end such a word, so the
     * removals do not depend on where the last one ended. Used while the
     * pattern limits are of an ordinary size.
     *
     * @var array<int, string>
     */
    private static array $quick = [];

    private static string $urlBytes = '';
    private static string $mailBytes = '';

    private function __construct()
    {
    }

    /** Internet Explorer is told by "MSIE" in its user agent. */
    public static function isMsie(string $agent): bool
    {
        return str_contains($agent, 'MSIE');
    }

    /** The linked text, or null when a pattern run failed (preg_last_error_msg() says why). */
    public static function link(string $t, bool $msie): ?string
    {
        $p = self::$patterns ?? self::patterns();
        $r = self::REPLACEMENTS;

        // 1, 2: tags broken over lines are joined, each tag a stretch of its own.
        if (str_contains($t, "\n") && str_contains($t, '<')) {
            if (str_contains($t, '+')) {
                $t = self::stretched(0, $t);
                if ($t === null) {
                    return null;
                }
            }
            $t = self::stretched(1, $t);
            if ($t === null) {
                return null;
            }
        }
        // 3. An A or IMG tag pointing to an address keeps that one attribute.
        if (str_contains($t, '=') && (stripos($t, '<a') !== false || stripos($t, '<img') !== false)
            && (str_contains($t, '://') || str_contains($t, '@'))) {
            $t = Patterns::replace($p[2], $r[2], $t);
            if ($t === null) {
                return null;
            }
        }
        // 4. The "@" of a user part is hidden from the e-mail step; a match
        //    holds no space or line feed.
        if (str_contains($t, '://') && str_contains($t, '@')) {
            $t = self::stretched(3, $t);
            if ($t === null) {
                return null;
            }
        }
        // 5. The entities quot, gt and lt are hidden, so addresses end before them.
        if (self::hasEntity($t, '&')) {
            $t = Patterns::replace($p[4], $r[4], $t);
            if ($t === null) {
                return null;
            }
        }
        // 6. Existing anchors to web addresses open a new window and are marked.
        if (str_contains($t, '://') && stripos($t, '<a') !== false && stripos($t, 'href=') !== false) {
            $t = Patterns::replace($p[5], $r[5], $t);
            if ($t === null) {
                return null;
            }
        }
        // 7. The "@" of existing mailto links is hidden.
        if (str_contains($t, '@') && stripos($t, 'mailto:') !== false && stripos($t, 'href=') !== false) {
            $t = Patterns::replace($p[6], $r[6], $t);
            if ($t === null) {
                return null;
            }
        }
        // 8. Addresses in background, codebase and src attributes are marked;
        //    a match holds no ">".
        if (str_contains($t, '://') && str_contains($t, '<') && str_contains($t, '=')
            && (stripos($t, 'src') !== false || stripos($t, 'background') !== false || stripos($t, 'codebase') !== false)) {
            $t = self::stretched(7, $t);
            if ($t === null) {
                return null;
            }
        }
        // 9. Every unmarked web address not right after a query's "=" becomes
        //    a link. After its first byte a match holds only address bytes and
        //    spaces; a stretch starting at another byte cannot be taken for the
        //    start of the text, as no scheme begins with it.
        if (str_contains($t, '://')) {
            $t = self::stretched(8, $t);
            if ($t === null) {
                return null;
            }
        }
        // 10. Every e-mail address becomes a mailto link.
        if (str_contains($t, '@')) {
            $t = self::stretched(9, $t);
            if ($t === null) {
                return null;
            }
        }
        // 11, 12. Doubled anchors are tidied.
        if (stripos($t, '<a href=') !== false) {
            $t = Patterns::replace($p[10], $r[10], $t);
            if ($t === null) {
                return null;
            }
        }
        if (stripos($t, '</a></a>') !== false) {
            $t = Patterns::replace($p[11], $r[11], $t);
            if ($t === null) {
                return null;
            }
        }
        // 13. The hidden entities come back.
        if (self::hasEntity($t, '!')) {
            $t = Patterns::replace($p[12], $r[12], $t);
            if ($t === null) {
                return null;
            }
        }
        // 14. The marks of linked addresses go.
        if (stripos($t, '_orig') !== false) {
            $t = self::stretched(13, $t);
            if ($t === null) {
                return null;
            }
        }
        // 15. The "@" of mailto links comes back.
        if (str_contains($t, '#-#')) {
            $t = Patterns::replace($p[14], $r[14], $t);
            if ($t === null) {
                return null;
            }
        }
        // 16. Links to downloads open in the same window; a match is a dot,
        //     letters and the target.
        if (stripos($t, '" target="_blank"') !== false) {
            $t = self::stretched(15, $t);
            if ($t === null) {
                return null;
            }
        }
        // 17. The "@" of user parts comes back.
        if (str_contains($t, '_HTTPAT_')) {
            $t = Patterns::replace($p[16], $r[16], $t);
            if ($t === null) {
                return null;
            }
        }
        // 18. Images that hold only their address get no border.
        if (stripos($t, '<img src="') !== false) {
            $t = Patterns::replace($p[17], $r[17], $t);
            if ($t === null) {
                return null;
            }
        }
        // 19. Internet Explorer gets the marker word removed; every other
        //     browser sees embed tags as text instead of running them.
        if ($msie) {
            if (stripos($t, 'velmar_no_action') !== false) {
                $t = Patterns::replace($p[19], $r[19], $t);
            }
        } elseif (stripos($t, '<embed') !== false) {
            $t = Patterns::replace($p[18], $r[18], $t);
        }
        return $t;
    }

    /**
     * A step whose matches lie only in stretches that are easy to find.
     * Over the whole text it gives what the stretches give, and a run over
     * one stretch does no more work than the run over the whole text that
     * passes it, so a run that stays within the pattern limits over the
     * whole text does over the stretches too. Each stretch costs a call,
     * worth it where the stretches are few for the length of the text:
     * the two linking steps, whose patterns are costly to try at every
     * byte, then run over the stretches alone. Otherwise the whole text is
     * run in one call, and the stretches one by one only where that run
     * failed, to meet the limits where the extension meets them.
     */
    private static function stretched(int $step, string $t): ?string
    {
        $p = self::$patterns;
        $alone = match ($step) {
            8 => \strlen($t) >= 1024 && substr_count($t, '://') * 160 < \strlen($t),
            9 => \strlen($t) >= 1024 && substr_count($t, '@') * 130 < \strlen($t),
            default => false,
        };
        if (!$alone) {
            $quick = self::$quick[$step] ?? null;
            $linked = $quick === null || !self::ordinaryLimits()
                ? Patterns::replace($p[$step], self::REPLACEMENTS[$step], $t)
                : Patterns::replace($quick, '', $t);
            if ($linked !== null) {
                return $linked;
            }
        }
        $spans = match ($step) {
            0, 1 => self::tagSpans($t),
            // a match holds no space or line feed
            3 => self::spansAround($t, '://', " \n", true, false, false),
            // a match holds no ">"
            7 => self::spansAround($t, '://', '>', true, false, false),
            // After its first byte a match holds only address bytes and
            // spaces; a stretch starting at another byte cannot be taken
            // for the start of the text, as no scheme begins with it.
            8 => self::spansAround($t, '://', self::$urlBytes . ' ', false, true, false),
            9 => self::spansAround($t, '@', self::$mailBytes, false, false, false),
            13 => self::spansAround($t, '_orig', self::LETTERS, false, false, true),
            // a match is a dot, letters and the target
            15 => self::spansAround($t, '" target="_blank"', '.' . self::LETTERS, false, false, true),
        };
        return self::inSpans($p[$step], self::REPLACEMENTS[$step], $t, $spans);
    }

    /** Limits at which the quick patterns and the steps' own both stay far inside. */
    private static function ordinaryLimits(): bool
    {
        return (int) ini_get('pcre.backtrack_limit') >= 100000 && (int) ini_get('pcre.recursion_limit') >= 10000;
    }

    /** "&" or "!" before quot, gt or lt in any letter case. */
    private static function hasEntity(string $t, string $lead): bool
    {
        return str_contains($t, $lead) && (stripos($t, $lead . 'quot') !== false || stripos($t, $lead . 'gt') !== false
            || stripos($t, $lead . 'lt') !== false);
    }

    /**
     * The pattern run over each stretch [begin, end) alone, the text
     * between them copied.
     *
     * @param list<array{int, int}> $spans
     */
    private static function inSpans(string $pattern, string $replacement, string $t, array $spans): ?string
    {
        if (!$spans) {
            return $t;
        }
        $out = '';
        $copied = 0;
        foreach ($spans as [$begin, $end]) {
            $part = Patterns::replace($pattern, $replacement, substr($t, $begin, $end - $begin));
            if ($part === null) {
                return null;
            }
            $out .= substr($t, $copied, $begin - $copied) . $part;
            $copied = $end;
        }
        return $out . substr($t, $copied);
    }

    /**
     * A tag that steps 1 and 2 join runs from a "<" to the next ">" with a
     * line feed and neither "<" nor ">" between; each such tag is a stretch.
     *
     * @return list<array{int, int}>
     */
    private static function tagSpans(string $t): array
    {
        // No "<" or ">" inside: each "<" is tried once, up to the next one.
        if (!preg_match_all('/<[^<>\n]*\n[^<>]*>/', $t, $m, PREG_OFFSET_CAPTURE)) {
            return [];
        }
        $spans = [];
        foreach ($m[0] as [$tag, $begin]) {
            $spans[] = [$begin, $begin + \strlen($tag)];
        }
        return $spans;
    }

    /**
     * For each place the mark stands, the stretch around it that reaches
     * left and right over the bytes of $set (or, $outside, over the bytes
     * not in it), and one byte further left when $extraLeft. Stretches that
     * touch are joined. $nocase: letters of the lower-case mark match in
     * any case.
     *
     * The reach is measured on a copy of the text with each byte replaced
     * by "y" where it may be passed and "n" where not: PHP's strspn() tries
     * every byte of its list on every byte of the text, the list here is
     * one byte long.
     *
     * @return list<array{int, int}>
     */
    private static function spansAround(string $t, string $mark, string $set, bool $outside, bool $extraLeft, bool $nocase): array
    {
        $spans = [];
        $n = \strlen($t);
        $m = \strlen($mark);
        $from = 0;
        $floor = 0;
        $last = -1;
        $passable = null;
        $reversed = null;
        while ($from < $n) {
            $at = $nocase ? stripos($t, $mark, $from) : strpos($t, $mark, $from);
            if ($at === false) {
                break;
            }
            $passable ??= strtr($t, self::allBytes(), self::passMap($set, $outside));
            $begin = $at;
            if ($at > $floor) {
                // Reaching left from $at is reaching right from $n - $at in
                // the copy reversed, made once.
                $reversed ??= strrev($passable);
                $begin -= strspn($reversed, 'y', $n - $at, $at - $floor);
                if ($extraLeft && $begin > $floor) {
                    --$begin;
                }
            }
            $end = $at + $m;
            $end += strspn($passable, 'y', $end);
            if ($last >= 0 && $begin <= $spans[$last][1]) {
                $spans[$last][1] = $end;
            } else {
                $spans[] = [$begin, $end];
                ++$last;
            }
            $floor = $end;
            $from = $end;
        }
        return $spans;
    }

    private static function allBytes(): string
    {
        static $all = null;
        return $all ??= implode('', array_map('chr', range(0, 255)));
    }

    /** "y" for each byte that a stretch may pass, "n" for the others, in byte order. */
    private static function passMap(string $set, bool $outside): string
    {
        static $maps = [];
        $key = ($outside ? '-' : '+') . $set;
        if (!isset($maps[$key])) {
            $map = str_repeat($outside ? 'y' : 'n', 256);
            $length = \strlen($set);
            for ($i = 0; $i < $length; ++$i) {
                $map[\ord($set[$i])] = $outside ? 'n' : 'y';
            }
            $maps[$key] = $map;
        }
        return $maps[$key];
    }

    /** @return list<string> */
    private static function patterns(): array
    {
        $high = implode('', array_map('chr', range(0xA1, 0xFE)));
        self::$urlBytes = self::WORD . $high . ',:;&#=_~%[]?/.+-()';
        self::$mailBytes = self::WORD . $high . "_.-@?=&+!#\$%'*/^`{|}~";

        // A web address: scheme, "://", a host label, a dot, and the rest up
        // to a slash, letter, digit or bracket (or "=" and Korean bytes), so
        // that a full stop or comma after the address stays outside the
        // link. A parenthesis belongs to the address only with its partner
        // inside it; a pair at the end right after a full stop, comma, colon
        // or semicolon is the text's own. Groups: scheme; all after "://";
        // host and path; tail.
        $bytes = "[[:alnum:]\241-\376,:;&#=_~%\\[\\]?\\/.,+\\-]";
        $url = "(http|https|ftp|telnet|news|mms):\\/\\/(([[:alnum:]\241-\376:_\\-]+\\.$bytes+(?:\\($bytes*\\)$bytes*)*)"
            . "([.]*[\\/a-z0-9\\[\\]]|(?<![.,:;])\\($bytes*\\)|=[\241-\376]+))";
        // After the "@" of a user part is hidden as "_HTTPAT_", an address
        // ends before that mark rather than inside it, so the mark comes back
        // whole; the mark is written in capitals and put back
        // case-sensitively, so this test is too.
        $urlPastHiding = $url . "(?!(?-i:(?<=_H)TTPAT_|(?<=_HT)TPAT_|(?<=_HTT)PAT_|(?<=_HTTP)AT_|(?<=_HTTPA)T_|(?<=_HTTPAT)_))";
        // An e-mail address whose domain ends in two or three letters, with
        // optional "?" query pieces. The local part is the whole run of
        // address characters before the "@", or nothing when the run holds
        // other characters of an address. Groups: local part; domain and
        // query; last query piece.
        $mail = "(?<![[:alnum:]\241-\376_.+!#\$%&'*\\/=?^`{|}~-])([[:alnum:]\241-\376_.+-]+)@([[:alnum:]\241-\376_-]+\\.[[:alnum:]\241-\376._-]*[a-z]{2,3}(\\?[[:alnum:]\241-\376=&\\?]+)*)";
        // A link to a file that is downloaded rather than shown. Group: the
        // dot, the extension and the closing quote.
        $ext = "(\\.(gz|tgz|tar|gzip|zip|rar|mpeg|mpg|exe|rpm|dep|rm|ram|asf|ace|viv|avi|mid|gif|jpg|png|bmp|eps|mov)\") TARGET=\"_blank\"";

        // Step 14 removes "_orig" after a scheme, step 16 ' TARGET="_blank"'
        // after a download's extension and its quote.
        self::$quick = [
            13 => '/(?<=http|https|ftp|telnet|news|mms)_orig/i',
            15 => '/(?<=\.gz"|\.tgz"|\.tar"|\.gzip"|\.zip"|\.rar"|\.mpeg"|\.mpg"|\.exe"|\.rpm"|\.dep"|\.rm"|\.ram"|\.asf"|\.ace"|\.viv"|\.avi"|\.mid"|\.gif"|\.jpg"|\.png"|\.bmp"|\.eps"|\.mov") TARGET="_blank"/i',
        ];

        return self::$patterns = [
            "/<([^<>\n]*)\n([^<>\n]\\+)\n([^<>\n]*)>/i",
            "/<([^<>\n]*)\n([^\n<>]*)>/i",
            "/<(A|IMG)[^>]*(HREF|SRC)[^=]*=[ '\"\n]*($url|mailto:$mail)[^>]*>/i",
            "/(http|https|ftp|telnet|news|mms):\\/\\/([^ \n@]+)@/i",
            "/&(quot|gt|lt)/i",
            "/<a([^>]*)href=[\"' ]*($urlPastHiding)[\"']*[^>]*>/i",
            "/href=[\"' ]*mailto:($mail)[\"']*>/i",
            "/<([^>]*)(background|codebase|src)[ \n]*=[\n\"' ]*($urlPastHiding)[\"']*/i",
            "/((SRC|HREF|BASE|GROUND)[ ]*=[ ]*|[^=]|^)($urlPastHiding)/i",
            "/($mail)/i",
            "/<A HREF=[^>]+>(<A HREF=[^>]+>)/i",
            "/<\\/A><\\/A>/i",
            "/!(quot|gt|lt)/i",
            "/(http|https|ftp|telnet|news|mms)_orig/i",
            "'#-#'",
            "/$ext/i",
            "/_HTTPAT_/",
            "/<(IMG SRC=\"[^\"]+\")>/i",
            "/<(embed[^>]*)>/i",
            "/velmar_no_action/i",
        ];
    }
}
