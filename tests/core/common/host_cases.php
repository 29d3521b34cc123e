<?php
// Prints, one per line, hex(pattern) hex(replacement) hex(subject) and
// "+hex(result)" or "-" for no result, as the host's preg_replace gives
// them. Read by the differential test in host_replace_test.cpp.
mt_srand(7);
$patterns = ['/a*/', '/b|/', '/(a)?b/', '/(?=b)/', '/a\Kb/', '/b/A', '/^/m', '/$/m', '/\b/u',
             '/x*/u', '/(a)(b)?/', '/[ab]+?/', '/./su', '/\s*/', '/(?:)/', '/(a|)(b|)/', '/.(?=.)/s',
             '{a}i', '(b(a)?)', '/a/c'];
$replacements = ['[\0]', '-', '$1', '\1\2', '${1}x', '\\\\$1', '\$0', '\\', '$', '$$1', '\99',
                 '\1\\\\\2', '${2}', "\\1\0\\2"];
$pieces = ["\xff", "\xc3", 'a', 'b', 'A', ' ', "\n", "\r\n", "\xc3\xa9", "\xea\xb0\x80", 'x', "\0"];
foreach ($patterns as $p) {
    foreach ($replacements as $r) {
        for ($k = 0; $k < 6; $k++) {
            $s = '';
            $n = mt_rand(0, 6);
            for ($i = 0; $i < $n; $i++) $s .= $pieces[mt_rand(0, count($pieces) - 1)];
            $res = @preg_replace($p, $r, $s);
            echo bin2hex($p), ' ', bin2hex($r), ' ', bin2hex($s), ' ',
                 $res === null ? '-' : '+' . bin2hex($res), "\n";
        }
    }
}
