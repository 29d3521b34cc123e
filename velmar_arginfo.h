/* This is a generated file, edit the .stub.php file instead.
 * Stub hash: 5cbe8463927d238d9b03968af456166dbd797c4d */

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_buildno_lib, 0, 0, IS_STRING, 0)
ZEND_END_ARG_INFO()

#define arginfo_version_lib arginfo_buildno_lib

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_postposition_lib, 0, 2, IS_STRING, 1)
	ZEND_ARG_TYPE_INFO(0, word, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, particle, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, utf8, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_is_hangul_lib, 0, 1, IS_LONG, 1)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_MASK_EX(arginfo_substr_lib, 0, 2, MAY_BE_STRING|MAY_BE_FALSE|MAY_BE_NULL)
	ZEND_ARG_TYPE_INFO(0, text, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, start, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, length, IS_MIXED, 0)
	ZEND_ARG_TYPE_INFO(0, utf8, IS_MIXED, 0)
ZEND_END_ARG_INFO()


ZEND_FUNCTION(buildno_lib);
ZEND_FUNCTION(version_lib);
ZEND_FUNCTION(postposition_lib);
ZEND_FUNCTION(is_hangul_lib);
ZEND_FUNCTION(substr_lib);


static const zend_function_entry ext_functions[] = {
	ZEND_FE(buildno_lib, arginfo_buildno_lib)
	ZEND_FE(version_lib, arginfo_version_lib)
	ZEND_FE(postposition_lib, arginfo_postposition_lib)
	ZEND_FE(is_hangul_lib, arginfo_is_hangul_lib)
	ZEND_FE(substr_lib, arginfo_substr_lib)
	ZEND_FE_END
};
