/* This is a generated file, edit the .stub.php file instead.
 * Stub hash: f392add0e322929219e3eae635c6f7caa57990d9 */

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_buildno_lib, 0, 0, IS_STRING, 0)
ZEND_END_ARG_INFO()

#define arginfo_version_lib arginfo_buildno_lib


ZEND_FUNCTION(buildno_lib);
ZEND_FUNCTION(version_lib);


static const zend_function_entry ext_functions[] = {
	ZEND_FE(buildno_lib, arginfo_buildno_lib)
	ZEND_FE(version_lib, arginfo_version_lib)
	ZEND_FE_END
};
