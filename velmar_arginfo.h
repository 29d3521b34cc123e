/* This is a generated file, edit the .stub.php file instead.
 * Stub hash: 28be4b19541b2da018a4448eb5edb93b839ab82e */

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_buildno_lib, 0, 0, IS_STRING, 0)
ZEND_END_ARG_INFO()

#define arginfo_version_lib arginfo_buildno_lib

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_ncrencode_lib, 0, 1, IS_STRING, 1)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, mode, IS_MIXED, 0, "0")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_ncrdecode_lib, 0, 1, IS_STRING, 1)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_uniencode_lib, 0, 1, IS_STRING, 1)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, start, IS_MIXED, 0, "\"\\\\u\"")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, end, IS_MIXED, 0, "\"\"")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_unidecode_lib, 0, 2, IS_STRING, 1)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, charset, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, start, IS_MIXED, 0, "\"\\\\u\"")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, end, IS_MIXED, 0, "\"\"")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_utf8encode_lib, 0, 1, IS_STRING, 1)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, charset, IS_MIXED, 0, "\"CP949\"")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_utf8decode_lib, 0, 2, IS_STRING, 1)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, charset, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_postposition_lib, 0, 2, IS_STRING, 1)
	ZEND_ARG_TYPE_INFO(0, word, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, particle, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, utf8, IS_MIXED, 0, "0")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_check_uristr_lib, 0, 1, IS_LONG, 1)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
ZEND_END_ARG_INFO()

#define arginfo_check_filename_lib arginfo_check_uristr_lib

#define arginfo_check_htmltable_lib arginfo_check_uristr_lib

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_is_iis_lib, 0, 0, IS_LONG, 1)
ZEND_END_ARG_INFO()

#define arginfo_is_windows_lib arginfo_is_iis_lib

#define arginfo_is_email_lib arginfo_ncrdecode_lib

#define arginfo_is_url_lib arginfo_ncrdecode_lib

#define arginfo_is_hangul_lib arginfo_check_uristr_lib

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(arginfo_autolink_lib, 0, 1, MAY_BE_STRING|MAY_BE_FALSE|MAY_BE_NULL)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(arginfo_substr_lib, 0, 2, MAY_BE_STRING|MAY_BE_FALSE|MAY_BE_NULL)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, start, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, length, IS_MIXED, 0, "null")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, utf8, IS_MIXED, 0, "0")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_perror_lib, 0, 1, IS_NULL, 1)
	ZEND_ARG_TYPE_INFO(0, message, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, script_flag, IS_MIXED, 0, "0")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, action, IS_MIXED, 0, "\"1\"")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, delay, IS_MIXED, 0, "5")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_pnotice_lib, 0, 1, IS_NULL, 1)
	ZEND_ARG_TYPE_INFO(0, message, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, script_flag, IS_MIXED, 0, "0")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_movepage_lib, 0, 1, IS_NULL, 1)
	ZEND_ARG_TYPE_INFO(0, url, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, delay, IS_MIXED, 0, "0")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_human_fsize_lib, 0, 1, IS_STRING, 1)
	ZEND_ARG_TYPE_INFO(0, size, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, exact, IS_MIXED, 0, "0")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(arginfo_get_microtime_lib, 0, 2, MAY_BE_STRING|MAY_BE_FALSE|MAY_BE_NULL)
	ZEND_ARG_TYPE_INFO(0, start, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, end, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(arginfo_getfiletype_lib, 0, 1, MAY_BE_STRING|MAY_BE_FALSE|MAY_BE_NULL)
	ZEND_ARG_TYPE_INFO(0, name, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(arginfo_getfile_lib, 0, 1, MAY_BE_STRING|MAY_BE_FALSE|MAY_BE_NULL)
	ZEND_ARG_TYPE_INFO(0, path, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, limit, IS_MIXED, 0, "0")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_putfile_lib, 0, 2, IS_FALSE, 1)
	ZEND_ARG_TYPE_INFO(0, path, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, append, IS_MIXED, 0, "0")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(arginfo_filelist_lib, 0, 1, MAY_BE_ARRAY|MAY_BE_FALSE|MAY_BE_NULL)
	ZEND_ARG_TYPE_INFO(0, directory, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, kind, IS_MIXED, 0, "\"\"")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, pattern, IS_MIXED, 0, "\"\"")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_agentinfo_lib, 0, 0, IS_ARRAY, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(arginfo_get_hostname_lib, 0, 1, MAY_BE_STRING|MAY_BE_FALSE|MAY_BE_NULL)
	ZEND_ARG_TYPE_INFO(0, resolve, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, address, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(arginfo_readfile_lib, 0, 1, MAY_BE_STRING|MAY_BE_FALSE|MAY_BE_NULL)
	ZEND_ARG_TYPE_INFO(0, path, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, use_include_path, IS_MIXED, 0, "0")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_imgresize_lib, 0, 1, _IS_BOOL, 1)
	ZEND_ARG_TYPE_INFO(0, source, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, type, IS_MIXED, 0, "\"jpeg\"")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, width, IS_MIXED, 0, "0")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, height, IS_MIXED, 0, "0")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, output, IS_MIXED, 0, "\"\"")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(arginfo_mailsource_lib, 0, 5, MAY_BE_STRING|MAY_BE_FALSE|MAY_BE_NULL)
	ZEND_ARG_TYPE_INFO(0, language, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, sender, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, recipients, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, subject, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, html, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, text, IS_MIXED, 0, "\"\"")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, attachment, IS_MIXED, 0, "\"\"")
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_sockmail_lib, 0, 1, IS_LONG, 1)
	ZEND_ARG_TYPE_INFO(0, message, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, sender, IS_MIXED, 0, "\"\"")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, recipients, IS_MIXED, 0, "\"\"")
	ZEND_ARG_TYPE_INFO_WITH_DEFAULT_VALUE(0, debug, IS_MIXED, 0, "0")
ZEND_END_ARG_INFO()


ZEND_FUNCTION(buildno_lib);
/* ZEND_FUNCTION declares the C handler zif_version_lib, which has to be defined elsewhere in the
   extension under the same name. Its arginfo is an alias of buildno_lib's: no parameters and a
   string that is not nullable, so the two signatures change together unless the stub separates
   them. */
ZEND_FUNCTION(version_lib);
/* The default of 0 for mode in the arginfo serves reflection and calls with named arguments that
   skip a parameter. In a plain call that leaves mode out, the handler has to supply the same value
   itself, so a default changed in the stub must be changed in the handler too. */
ZEND_FUNCTION(ncrencode_lib);
ZEND_FUNCTION(ncrdecode_lib);
ZEND_FUNCTION(uniencode_lib);
/* Here charset is required and stands second, so start and end are the third and fourth arguments,
   while uniencode_lib takes them as second and third. Positional arguments cannot be carried over
   from one call to the other. */
ZEND_FUNCTION(unidecode_lib);
/* Only text is required, with charset defaulting to CP949; utf8decode_lib has no such default and
   requires its charset. */
ZEND_FUNCTION(utf8encode_lib);
ZEND_FUNCTION(utf8decode_lib);
ZEND_FUNCTION(postposition_lib);
/* This arginfo, one required argument and a nullable integer result, is also used by
   check_filename_lib, check_htmltable_lib and is_hangul_lib through aliases. The result is
   declared as an integer, so a strict comparison with true or false does not match it. */
ZEND_FUNCTION(check_uristr_lib);
ZEND_FUNCTION(check_filename_lib);
ZEND_FUNCTION(check_htmltable_lib);
ZEND_FUNCTION(is_iis_lib);
ZEND_FUNCTION(is_windows_lib);
/* Shares ncrdecode_lib's arginfo, as is_url_lib does: despite the prefix, the declared result is a
   string or null and not a boolean. */
ZEND_FUNCTION(is_email_lib);
ZEND_FUNCTION(is_url_lib);
ZEND_FUNCTION(is_hangul_lib);
/* The result may be a string, false or null, which no single type code expresses, so its arginfo
   uses the MASK form of the macro with the MAY_BE bits joined. */
ZEND_FUNCTION(autolink_lib);
/* The default for length is null and not 0, which keeps "no length given" apart from a length of
   zero. A positional call that sets utf8 has to fill length as well, and null is the value that
   stands for leaving it out. */
ZEND_FUNCTION(substr_lib);
/* The default for action is the string "1", whereas script_flag and delay default to the integers
   0 and 5. The only declared result is null. */
ZEND_FUNCTION(perror_lib);
ZEND_FUNCTION(pnotice_lib);
ZEND_FUNCTION(movepage_lib);
ZEND_FUNCTION(human_fsize_lib);
ZEND_FUNCTION(get_microtime_lib);
ZEND_FUNCTION(getfiletype_lib);
ZEND_FUNCTION(getfile_lib);
/* Declared to return false or null, so a caller cannot test for true; only a strict comparison
   tells the two results apart, since both are falsy. */
ZEND_FUNCTION(putfile_lib);
ZEND_FUNCTION(filelist_lib);
/* Like buildno_lib and version_lib, this takes no parameters and declares a result that excludes
   null, so the handler has to return an array on every path. */
ZEND_FUNCTION(agentinfo_lib);
/* Only resolve is required, as the count of 1 in the arginfo says. The address parameter is
   optional yet carries no default there, so reflection can report none and the handler has to cope
   with its absence. */
ZEND_FUNCTION(get_hostname_lib);
ZEND_FUNCTION(readfile_lib);
ZEND_FUNCTION(imgresize_lib);
/* The first five arguments are required, html included; text and attachment may be left out and
   default to empty strings. */
ZEND_FUNCTION(mailsource_lib);
ZEND_FUNCTION(sockmail_lib);


/* The engine registers these entries in order and stops at the empty one that ZEND_FE_END writes,
   so new entries go above it. Each ZEND_FE ties a script-visible name to its zif_ handler and its
   arginfo, and a handler without a definition leaves an unresolved symbol. The table is static, so
   a source file that includes this header gets its own copy, and it must include the PHP headers
   first because the macros come from there. */
static const zend_function_entry ext_functions[] = {
	ZEND_FE(buildno_lib, arginfo_buildno_lib)
	ZEND_FE(version_lib, arginfo_version_lib)
	ZEND_FE(ncrencode_lib, arginfo_ncrencode_lib)
	ZEND_FE(ncrdecode_lib, arginfo_ncrdecode_lib)
	ZEND_FE(uniencode_lib, arginfo_uniencode_lib)
	ZEND_FE(unidecode_lib, arginfo_unidecode_lib)
	ZEND_FE(utf8encode_lib, arginfo_utf8encode_lib)
	ZEND_FE(utf8decode_lib, arginfo_utf8decode_lib)
	ZEND_FE(postposition_lib, arginfo_postposition_lib)
	ZEND_FE(check_uristr_lib, arginfo_check_uristr_lib)
	ZEND_FE(check_filename_lib, arginfo_check_filename_lib)
	ZEND_FE(check_htmltable_lib, arginfo_check_htmltable_lib)
	ZEND_FE(is_iis_lib, arginfo_is_iis_lib)
	ZEND_FE(is_windows_lib, arginfo_is_windows_lib)
	ZEND_FE(is_email_lib, arginfo_is_email_lib)
	ZEND_FE(is_url_lib, arginfo_is_url_lib)
	ZEND_FE(is_hangul_lib, arginfo_is_hangul_lib)
	ZEND_FE(autolink_lib, arginfo_autolink_lib)
	ZEND_FE(substr_lib, arginfo_substr_lib)
	ZEND_FE(perror_lib, arginfo_perror_lib)
	ZEND_FE(pnotice_lib, arginfo_pnotice_lib)
	ZEND_FE(movepage_lib, arginfo_movepage_lib)
	ZEND_FE(human_fsize_lib, arginfo_human_fsize_lib)
	ZEND_FE(get_microtime_lib, arginfo_get_microtime_lib)
	ZEND_FE(getfiletype_lib, arginfo_getfiletype_lib)
	ZEND_FE(getfile_lib, arginfo_getfile_lib)
	ZEND_FE(putfile_lib, arginfo_putfile_lib)
	ZEND_FE(filelist_lib, arginfo_filelist_lib)
	ZEND_FE(agentinfo_lib, arginfo_agentinfo_lib)
	ZEND_FE(get_hostname_lib, arginfo_get_hostname_lib)
	ZEND_FE(readfile_lib, arginfo_readfile_lib)
	ZEND_FE(imgresize_lib, arginfo_imgresize_lib)
	ZEND_FE(mailsource_lib, arginfo_mailsource_lib)
	ZEND_FE(sockmail_lib, arginfo_sockmail_lib)
	ZEND_FE_END
};
