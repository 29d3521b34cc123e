<?php
// needs: getfile_lib filelist_lib
// expect: Fatal error: Can't open /nonexistent/velmar-leaks directory in read mode
// Open failures of the file functions end the script with nothing held; a
// failed pattern before it closes its directory.
var_dump(filelist_lib(sys_get_temp_dir(), "f", "(("));
register_shutdown_function(function () {
    filelist_lib("/nonexistent/velmar-leaks", "d", "x");
});
getfile_lib("/nonexistent/velmar-leaks/file", 10);
