<?php
// Forum posts of 200 bytes to 20 KB, made the same on every run: most hold
// no address at all, some a few, some are full of them.

function autolink_corpus(int $count = 400, int $seed = 5021): array
{
    mt_srand($seed);
    $korean = [];
    for ($i = 0; $i < 40; $i++) {
        $word = '';
        for ($j = mt_rand(1, 4); $j > 0; $j--) {
            $word .= chr(mt_rand(0xB0, 0xC8)) . chr(mt_rand(0xA1, 0xFE));
        }
        $korean[] = $word;
    }
    $english = ['the', 'board', 'reply', 'thanks', 'question', 'server', 'PHP', 'version',
                'install', 'error', 'line', 'page', 'works', 'fine', 'again', 'please', 'help',
                '2003', '10:42', '(1)', 'OK!', 'why?', 'a.b', '100%', 'C++', 'e.g.', '...'];
    $markup = ["<br>\n", "\n", "\n\n", '<b>', '</b>', '&nbsp;', '&quot;', '&gt;', '&lt;', '&amp;',
               "<font color=red>", "</font>", "<p>", "<img src=\"/img/icon.gif\">",
               "<table width=100%><tr><td>", "</td></tr></table>", "<div\nalign=center>", "</div>",
               "<span\n+\nclass=x>", "!", "=", "#"];
    $hosts = ['www.example.com', 'example.co.kr', 'ftp.example.org', 'news.example.net',
              "\xC7\xD1\xB1\xB9.example.kr", 'board.example.com:8080', 'x.y'];
    $paths = ['', '/', '/board/list.php?id=free&page=2', '/pub/file.zip', '/a/b/c.html',
              '/view.php?no=12#c3', '/~user/', '/img/photo.JPG', '/dl/setup.exe', '/q?x=[1]',
              "/search?q=\xC7\xD1", '/wiki/Main_Page.', '/path,with,commas/'];
    $addresses = function () use ($hosts, $paths) {
        $scheme = ['http', 'https', 'ftp', 'telnet', 'news', 'mms', 'HTTP'][mt_rand(0, 6)];
        $user = mt_rand(0, 6) == 0 ? 'guest:pw@' : '';
        $url = "$scheme://$user" . $hosts[mt_rand(0, count($hosts) - 1)] . $paths[mt_rand(0, count($paths) - 1)];
        $mail = ['me', 'first.last', 'web_master', "\xB1\xE8"][mt_rand(0, 3)] . '@' .
                ['example.com', 'mail.example.co.kr', 'example.org?subject=hi', 'ex.123', 'host'][mt_rand(0, 4)];
        switch (mt_rand(0, 11)) {
            case 0: return "<a href=\"$url\" class=link target=_self>link</a>";
            case 1: return "<A HREF='$url'>$url</A>";
            case 2: return "<a href=\"mailto:$mail\">$mail</a>";
            case 3: return "<img src=\"$url\" width=10>";
            case 4: return "<embed src=\"$url\" autostart=true>";
            case 5: return "<td background=\"$url\">";
            case 6: return "&quot;$url&quot;";
            case 7: return "?go=$url";
            case 8: return $mail;
            case 9: return "<a\nhref=\"$url\">x</a>";
            default: return $url;
        }
    };

    $posts = [];
    for ($n = 0; $n < $count; $n++) {
        $kind = mt_rand(0, 99);
        $density = $kind < 70 ? 0 : ($kind < 92 ? 0.01 : 0.25);
        $size = (int) round(200 * pow(100, mt_rand(0, 1000) / 1000));  // 200 B to 20 KB
        $post = '';
        while (strlen($post) < $size) {
            $r = mt_rand(0, 999) / 1000;
            if ($r < $density) {
                $piece = $addresses();
            } elseif ($r < 0.5) {
                $piece = $korean[mt_rand(0, count($korean) - 1)];
            } elseif ($r < 0.85) {
                $piece = $english[mt_rand(0, count($english) - 1)];
            } else {
                $piece = $markup[mt_rand(0, count($markup) - 1)];
            }
            $post .= $piece . (mt_rand(0, 3) ? ' ' : '');
        }
        $posts[] = $post;
    }
    return $posts;
}
