--TEST--
check_htmltable_lib gives 0 for no table or a complete one, 1 for an unpaired tag, 2 for a wrong frame, 3 for wrong nesting
--EXTENSIONS--
velmar
--FILE--
<?php
$tables = [
    'no tags' => "plain words",
    'rows but no TABLE' => "<tr><td>cell</td></tr>",
    'one cell, attributes and digits' => "<table border=1 width='50%'><tr align=center><td bgcolor=#123456>cell 42</td></tr></table>",
    'mixed case' => "<TaBlE><tR><Td>x</tD></Tr></tAbLe>",
    'closing TD missing' => "<TABLE><TR><TD>a</TR></TABLE>",
    'first row missing' => "<TABLE><TD>a</TD></TABLE>",
    'ends with a closing TD' => "<TABLE><TR><TD>a</TD></TR><TD></TD></TABLE>",
    'TH closed by TD' => "<TABLE><TR><TH>a</TD></TR></TABLE>",
    'two tables' => "<TABLE><TR><TD>a</TD></TR></TABLE>\n<TABLE><TR><TD>b</TD></TR></TABLE>",
    'nested' => "<TABLE><TR><TD><TABLE><TR><TD>in</TD></TR></TABLE></TD></TR></TABLE>",
    'THEAD first' => "<table><thead><tr><th>h</th></tr></thead><tr><td>1</td></tr></table>",
];
foreach ($tables as $label => $html) {
    printf("%s: %d\n", $label, check_htmltable_lib($html));
}

// 20,000 tables nested in each other: one matched pair per pass the long
// way round, judged here at once.
$depth = 20000;
$post = str_repeat("<table><tr><td>", $depth) . "x" . str_repeat("</td></tr></table>", $depth);
printf("%d bytes nested: %d\n", strlen($post), check_htmltable_lib($post));
$pos = strpos($post, "</tr>");
printf("one TR closed as TH: %d\n", check_htmltable_lib(substr_replace($post, "</th>", $pos, 5)));

// A megabyte of tag names that never close is no table.
printf("unclosed tag names: %d\n", check_htmltable_lib(str_repeat("<table", 175000)));

var_dump(check_htmltable_lib(), check_htmltable_lib("a", "b"));
?>
--EXPECTF--
no tags: 0
rows but no TABLE: 0
one cell, attributes and digits: 0
mixed case: 0
closing TD missing: 1
first row missing: 2
ends with a closing TD: 2
TH closed by TD: 3
two tables: 0
nested: 0
THEAD first: 2
660001 bytes nested: 0
one TR closed as TH: 3
unclosed tag names: 0

Warning: Wrong parameter count for check_htmltable_lib() in %s on line %d

Warning: Wrong parameter count for check_htmltable_lib() in %s on line %d
NULL
NULL
