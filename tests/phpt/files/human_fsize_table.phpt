--TEST--
human_fsize_lib() units, rounding, the exact count and negative counts
--FILE--
<?php
foreach ([[0], [1000], [1023], [1024], [1536, 1], [1048575], [1073741823], [1073741824],
          [1073741824, 1], [1099511627776, "1"], [5 * 1099511627776 * 1024], [-5], [-5000, 1],
          ["1536", true], ["12abc"], [2.5e15, 1]] as $args) {
    echo json_encode($args), " => ", human_fsize_lib(...$args), "\n";
}
var_dump(human_fsize_lib());
var_dump(human_fsize_lib(1, 2, 3));
?>
--EXPECTF--
[0] => 0 Bytes
[1000] => 1,000 Bytes
[1023] => 1,023 Bytes
[1024] => 1.00 KB
[1536,1] => 1.50 KB (1,536 Bytes)
[1048575] => 1024.00 KB
[1073741823] => 1024.00 MB
[1073741824] => 1.00 GB
[1073741824,1] => 1.00 GB (1,073,741,824 Bytes)
[1099511627776,"1"] => 1.00 TB (1,099,511,627,776 Bytes)
[5629499534213120] => 5120.00 TB
[-5] => -5 Bytes
[-5000,1] => -5,000 Bytes
["1536",true] => 1.50 KB (1,536 Bytes)
["12abc"] => 12 Bytes
[2500000000000000,1] => 2273.74 TB (2,500,000,000,000,000 Bytes)

Warning: Wrong parameter count for human_fsize_lib() in %s on line %d
NULL

Warning: Wrong parameter count for human_fsize_lib() in %s on line %d
NULL
