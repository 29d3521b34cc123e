--TEST--
Arguments: a wrong count warns and returns null, conversion follows PHP and leaves the caller's values alone
--EXTENSIONS--
velmar
--FILE--
<?php
// A wrong count is a warning and null; the script goes on.
var_dump(getfiletype_lib());
var_dump(getfiletype_lib("a.txt", "b.txt"));
echo "still running\n";

// Conversion works on a copy: the caller's values keep their types.
$size = "1536";
$name = 42;
$float = 2048.7;
var_dump(human_fsize_lib($size), getfiletype_lib($name), human_fsize_lib($float));
var_dump($size, $name, $float);

// Objects convert through __toString; arrays as PHP converts them.
class Name { function __toString(): string { return "photo.JPG"; } }
var_dump(getfiletype_lib(new Name));
var_dump(getfiletype_lib(["x"]));

// An exception thrown while converting reaches the script as an exception.
class Broken { function __toString(): string { throw new RuntimeException("no name"); } }
try {
    getfiletype_lib(new Broken);
    echo "not reached\n";
} catch (RuntimeException $e) {
    echo "caught: ", $e->getMessage(), "\n";
}

// Named arguments reach the handler like positional ones.
var_dump(human_fsize_lib(size: 1048576));
?>
--EXPECTF--
Warning: Wrong parameter count for getfiletype_lib() in %s on line %d
NULL

Warning: Wrong parameter count for getfiletype_lib() in %s on line %d
NULL
still running
string(7) "1.50 KB"
bool(false)
string(7) "2.00 KB"
string(4) "1536"
int(42)
float(2048.7)
string(3) "JPG"

Warning: Array to string conversion in %s on line %d
bool(false)
caught: no name
string(7) "1.00 MB"
