<?php
// A page that reads a document from a host whose name server stopped answering.
$started = microtime(true);
$doc = @readfile_lib('http://www.never.resolves.test/news.txt');
printf("readfile_lib: %s after %.2f s\n", var_export($doc, true), microtime(true) - $started);
