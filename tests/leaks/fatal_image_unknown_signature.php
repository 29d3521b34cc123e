<?php
// needs: imgresize_lib
// expect: Fatal error: Enable original file is type of GIF,JPG,PNG
// The source is open when its signature ends the script.
$file = sys_get_temp_dir() . '/velmar-leaks-image-' . getmypid() . '.html';
register_shutdown_function(function () use ($file) { unlink($file); });
file_put_contents($file, "<html><body>no image</body></html>");
imgresize_lib($file, "png", 10);
echo "not reached\n";
