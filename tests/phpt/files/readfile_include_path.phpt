--TEST--
readfile_lib() include-path search: a single dot, "." pieces skipped, bare name when nothing exists, calls independent
--FILE--
<?php
$base = sys_get_temp_dir() . "/velmar-incpath-" . getmypid();
@mkdir("$base/lib", 0777, true);
@mkdir("$base/work");
file_put_contents("$base/lib/inc.txt", "from lib");
file_put_contents("$base/work/inc.txt", "from work");
file_put_contents("$base/work/only-here.txt", "only in work");
chdir("$base/work");
$cases = [
    [".", "inc.txt"],                                // no ":": "./inc.txt", unchecked
    [".", "nothing.txt"],                            // the same, and not found
    ["lib-none", "inc.txt"],                         // no ":": "lib-none/inc.txt" without a check
    [".:$base/lib", "inc.txt"],                      // "." skipped, the directory has it
    ["./:$base/lib", "only-here.txt"],               // not there: the bare name
    ["$base/none:$base/lib:.", "inc.txt"],           // first existing candidate
];
foreach ($cases as [$setting, $name]) {
    set_include_path($setting);
    $got = readfile_lib($name, 1);
    echo str_replace($base, "B", $setting), " | $name => ", json_encode($got), "\n";
}
set_include_path(".:$base/lib");
echo json_encode(readfile_lib("inc.txt", 0)), "\n";            // no search without the flag
echo json_encode(readfile_lib("$base/work/inc.txt", 1)), "\n"; // absolute: no search
// Two calls in a row: the second never depends on the first.
echo json_encode([readfile_lib("inc.txt", 1), readfile_lib("only-here.txt", 1)]), "\n";
array_map("unlink", array_merge(glob("$base/*/*")));
rmdir("$base/lib"); rmdir("$base/work"); rmdir($base);
?>
--EXPECTF--
. | inc.txt => "from work"

Warning: readfile_lib(): File/URL ./nothing.txt is not found 
 in %s on line %d
. | nothing.txt => ""

Warning: readfile_lib(): File/URL lib-none/inc.txt is not found 
 in %s on line %d
lib-none | inc.txt => ""
.:B/lib | inc.txt => "from lib"
./:B/lib | only-here.txt => "only in work"
B/none:B/lib:. | inc.txt => "from lib"
"from work"
"from work"
["from lib","only in work"]
