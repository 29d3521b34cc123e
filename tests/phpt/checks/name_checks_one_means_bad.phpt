--TEST--
check_uristr_lib and check_filename_lib answer 1 for a bad text and 0 for an acceptable or empty one, judging the whole text
--EXTENSIONS--
velmar
--FILE--
<?php
$texts = [
    'empty' => "",
    'letters, digits, _ and -' => "board_01-list",
    'Korean' => "\xB0\xD4\xBD\xC3\xC6\xC7",
    'one dot' => "a.b",
    'slash' => "a/b",
    'space and %' => "my file 100%.txt",
    'backslash' => "dir\\file.txt",
    'two dots' => "a..b",
    'climbing up' => "../etc/passwd",
    'semicolon' => "semi;colon",
    'NUL inside' => "name\0.php",
    'NUL alone' => "\0",
];
foreach ($texts as $label => $text) {
    printf("%s: uristr %s, filename %s\n", $label, var_export(check_uristr_lib($text), true),
        var_export(check_filename_lib($text), true));
}
var_dump(check_uristr_lib(3.5), check_filename_lib(null));
var_dump(check_uristr_lib(), check_filename_lib(1, 2));
?>
--EXPECTF--
empty: uristr 0, filename 0
letters, digits, _ and -: uristr 0, filename 0
Korean: uristr 0, filename 0
one dot: uristr 1, filename 0
slash: uristr 1, filename 1
space and %: uristr 1, filename 0
backslash: uristr 1, filename 0
two dots: uristr 1, filename 1
climbing up: uristr 1, filename 1
semicolon: uristr 1, filename 1
NUL inside: uristr 1, filename 1
NUL alone: uristr 1, filename 1
int(1)
int(0)

Warning: Wrong parameter count for check_uristr_lib() in %s on line %d

Warning: Wrong parameter count for check_filename_lib() in %s on line %d
NULL
NULL
