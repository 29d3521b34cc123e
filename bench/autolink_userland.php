<?php
// What a site would run without the extension: the same 19 replacements
// with preg_replace, applied in turn.

function autolink_userland_steps(bool $msie): array
{
    static $cache = [];
    if (isset($cache[$msie])) {
        return $cache[$msie];
    }
    // A parenthesis is part of an address only with its partner inside it.
    $bytes = "[[:alnum:]\241-\376,:;&#=_~%\\[\\]?\\/.,+\\-]";
    $url = "(http|https|ftp|telnet|news|mms):\\/\\/(([[:alnum:]\241-\376:_\\-]+\\.$bytes+(?:\\($bytes*\\)$bytes*)*)([.]*[\\/a-z0-9\\[\\]]|(?<![.,:;])\\($bytes*\\)|=[\241-\376]+))";
    // After the "@" of a user part is hidden as "_HTTPAT_", an address ends
    // before that mark rather than inside it, so the mark comes back whole.
    $url_past_hiding = $url . "(?!(?-i:(?<=_H)TTPAT_|(?<=_HT)TPAT_|(?<=_HTT)PAT_|(?<=_HTTP)AT_|(?<=_HTTPA)T_|(?<=_HTTPAT)_))";
    // A local part is the whole run before the "@", or nothing when the run
    // holds other characters of an address.
    $mail = "(?<![[:alnum:]\241-\376_.+!#\$%&'*\\/=?^`{|}~-])([[:alnum:]\241-\376_.+-]+)@([[:alnum:]\241-\376_-]+\\.[[:alnum:]\241-\376._-]*[a-z]{2,3}(\\?[[:alnum:]\241-\376=&\\?]+)*)";
    $ext = "(\\.(gz|tgz|tar|gzip|zip|rar|mpeg|mpg|exe|rpm|dep|rm|ram|asf|ace|viv|avi|mid|gif|jpg|png|bmp|eps|mov)\") TARGET=\"_blank\"";

    $patterns = [
        "/<([^<>\n]*)\n([^<>\n]\\+)\n([^<>\n]*)>/i",
        "/<([^<>\n]*)\n([^\n<>]*)>/i",
        sprintf("/<(A|IMG)[^>]*(HREF|SRC)[^=]*=[ '\"\n]*(%s|mailto:%s)[^>]*>/i", $url, $mail),
        "/(http|https|ftp|telnet|news|mms):\\/\\/([^ \n@]+)@/i",
        "/&(quot|gt|lt)/i",
        sprintf("/<a([^>]*)href=[\"' ]*(%s)[\"']*[^>]*>/i", $url_past_hiding),
        sprintf("/href=[\"' ]*mailto:(%s)[\"']*>/i", $mail),
        sprintf("/<([^>]*)(background|codebase|src)[ \n]*=[\n\"' ]*(%s)[\"']*/i", $url_past_hiding),
        sprintf("/((SRC|HREF|BASE|GROUND)[ ]*=[ ]*|[^=]|^)(%s)/i", $url_past_hiding),
        sprintf("/(%s)/i", $mail),
        "/<A HREF=[^>]+>(<A HREF=[^>]+>)/i",
        "/<\\/A><\\/A>/i",
        "/!(quot|gt|lt)/i",
        "/(http|https|ftp|telnet|news|mms)_orig/i",
        "'#-#'",
        sprintf("/%s/i", $ext),
        "/_HTTPAT_/",
        "/<(IMG SRC=\"[^\"]+\")>/i",
        $msie ? "/velmar_no_action/i" : "/<(embed[^>]*)>/i",
    ];
    $replacements = [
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
        $msie ? "" : "&lt;\\1&gt;",
    ];
    return $cache[$msie] = [$patterns, $replacements];
}

function autolink_userland(string $text, bool $msie): ?string
{
    [$patterns, $replacements] = autolink_userland_steps($msie);
    // With arrays preg_replace applies the pairs in turn.
    return preg_replace($patterns, $replacements, $text);
}
