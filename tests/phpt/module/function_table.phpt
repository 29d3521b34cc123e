--TEST--
Functions are registered in table order, take mixed parameters and may return null
--EXTENSIONS--
velmar
--SKIPIF--
<?php if (!extension_loaded('velmar')) die('skip concerns the extension itself: its function table and reflection'); ?>
--FILE--
<?php
$table = ['buildno_lib', 'version_lib', 'ncrencode_lib', 'ncrdecode_lib', 'uniencode_lib',
    'unidecode_lib', 'utf8encode_lib', 'utf8decode_lib', 'postposition_lib', 'check_uristr_lib',
    'check_filename_lib', 'check_htmltable_lib', 'is_iis_lib', 'is_windows_lib', 'is_email_lib',
    'is_url_lib', 'is_hangul_lib', 'autolink_lib', 'substr_lib', 'perror_lib', 'pnotice_lib',
    'movepage_lib', 'human_fsize_lib', 'get_microtime_lib', 'getfiletype_lib', 'getfile_lib',
    'putfile_lib', 'filelist_lib', 'agentinfo_lib', 'get_hostname_lib', 'readfile_lib',
    'imgresize_lib', 'mailsource_lib', 'sockmail_lib'];
$registered = get_extension_funcs('velmar');
var_dump(array_diff($registered, $table));
var_dump(array_values(array_intersect($table, $registered)) === $registered);
foreach ($registered as $name) {
    $f = new ReflectionFunction($name);
    foreach ($f->getParameters() as $p) {
        if ((string)$p->getType() !== 'mixed' || $p->isPassedByReference()) {
            echo "$name: \${$p->getName()} is not a mixed by-value parameter\n";
        }
    }
    $ret = (string)$f->getReturnType();
    $ignoresCount = in_array($name, ['buildno_lib', 'version_lib', 'agentinfo_lib'], true);
    if (!$ignoresCount && !$f->getReturnType()->allowsNull()) {
        echo "$name: return type $ret does not allow null\n";
    }
}
echo "done\n";
?>
--EXPECT--
array(0) {
}
bool(true)
done
