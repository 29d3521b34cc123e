<?php
require __DIR__ . '/common.php';
// Conversions both ways on texts that mix ASCII, KS X 1001 Hangul, CP949's
// extension characters, hanja, and bytes no charset maps.
$utf8 = [HANGUL, "똠방각하", "abc\x00def", "\u{1F600} emoji", "日本語テキスト", "繁體中文", "", "\xEA\xB0", str_repeat("가", 300)];
$case = (int)($_GET['case'] ?? 0);
$texts = array_slice($utf8, $case % 3 * 3, 3);
foreach ($texts as $i => $t) {
    $k = euckr($t);
    show("ncrencode_lib($i, 0)", fn() => ncrencode_lib($k));
    show("ncrencode_lib($i, 1)", fn() => ncrencode_lib($k, 1));
    show("ncrdecode_lib($i)", fn() => bin2hex(ncrdecode_lib(ncrencode_lib($k))));
    // An empty text ends the script in the escape functions (fatal.php's matter).
    if ($k === "") continue;
    show("uniencode_lib($i)", fn() => uniencode_lib($k));
    show("uniencode_lib($i, %u)", fn() => uniencode_lib($k, '%u', ';'));
    show("unidecode_lib($i)", fn() => bin2hex(unidecode_lib(uniencode_lib($k), 'euc-kr')));
    show("unidecode_lib($i, cp949)", fn() => bin2hex(unidecode_lib(uniencode_lib($k, '&#x', ';'), 'cp949', '&#x', ';')));
    show("utf8encode_lib($i)", fn() => utf8encode_lib($k));
    show("utf8encode_lib($i, BIG5)", fn() => bin2hex(utf8encode_lib(mb_convert_encoding($t, 'BIG5', 'UTF-8'), 'BIG5')));
    show("utf8encode_lib($i, SJIS)", fn() => bin2hex(utf8encode_lib(mb_convert_encoding($t, 'SJIS', 'UTF-8'), 'SJIS')));
    show("utf8decode_lib($i, CP949)", fn() => bin2hex(utf8decode_lib($t, 'CP949')));
    show("utf8decode_lib($i, JPN)", fn() => bin2hex(utf8decode_lib($t, 'JPN')));
    show("utf8decode_lib($i, CHI)", fn() => bin2hex(utf8decode_lib($t, 'CHI')));
}
show("ncrdecode_lib(refs)", fn() => bin2hex(ncrdecode_lib("&#44032;&#xAC01;&#0;&#99999999;&#;x")));
show("utf8encode_lib(bad bytes)", fn() => bin2hex(utf8encode_lib("\xFF\xFE\x80\xA1")));
show("uniencode_lib()", fn() => uniencode_lib());
