<?php
// A page that reads a document from a peer that stopped answering.
$started = microtime(true);
$doc = @readfile_lib('http://127.0.0.2/news.txt');
printf("readfile_lib: %s after %.2f s\n", var_export($doc, true), microtime(true) - $started);
