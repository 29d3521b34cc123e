// Module entry: the function table, the information block and the two
// functions that report the build.
#include "module/php_velmar.h"
#include "module/binding.h"
#include "module/startup.h"

extern "C" {
#include "ext/standard/info.h"
#include "SAPI.h"
}

#include <cstring>

#include "charset/engine.h"
#include "common/base64.h"
#include "common/cpu.h"
#include "mail/zone.h"
#include "text/text.h"
#include "velmar_arginfo.h"

// The project's home page, shown on the information page.
#ifndef VELMAR_HOME_URL
#define VELMAR_HOME_URL "https://velmar.dev/"
#endif

ZEND_DECLARE_MODULE_GLOBALS(velmar)

using velmar::CallContext;
using velmar::module::Args;
using velmar::module::Result;

namespace {

// A secret is shown on the information page only as whether it is set.
ZEND_INI_DISP(display_secret)
{
    const zend_string* value =
        type == ZEND_INI_DISPLAY_ORIG && ini_entry->modified ? ini_entry->orig_value : ini_entry->value;
    const bool set = value && ZSTR_LEN(value) > 0;
    if (set) {
        PUTS("********");
    } else if (sapi_module.phpinfo_as_text) {
        PUTS("no value");
    } else {
        PUTS("<i>no value</i>");
    }
}

PHP_INI_BEGIN()
STD_PHP_INI_ENTRY("velmar.helo_name", "", PHP_INI_ALL, OnUpdateString, helo_name, zend_velmar_globals, velmar_globals)
STD_PHP_INI_ENTRY("velmar.smtp_tls", "opportunistic", PHP_INI_ALL, OnUpdateString, smtp_tls, zend_velmar_globals,
                  velmar_globals)
STD_PHP_INI_ENTRY("velmar.smtp_cafile", "", PHP_INI_ALL, OnUpdateString, smtp_cafile, zend_velmar_globals,
                  velmar_globals)
STD_PHP_INI_ENTRY("velmar.smtp_relay", "", PHP_INI_ALL, OnUpdateString, smtp_relay, zend_velmar_globals, velmar_globals)
STD_PHP_INI_ENTRY("velmar.smtp_user", "", PHP_INI_ALL, OnUpdateString, smtp_user, zend_velmar_globals, velmar_globals)
STD_PHP_INI_ENTRY_EX("velmar.smtp_password", "", PHP_INI_ALL, OnUpdateString, smtp_password, zend_velmar_globals,
                     velmar_globals, display_secret)
STD_PHP_INI_ENTRY("velmar.dkim_domain", "", PHP_INI_ALL, OnUpdateString, dkim_domain, zend_velmar_globals,
                  velmar_globals)
STD_PHP_INI_ENTRY("velmar.dkim_selector", "", PHP_INI_ALL, OnUpdateString, dkim_selector, zend_velmar_globals,
                  velmar_globals)
STD_PHP_INI_ENTRY("velmar.dkim_key", "", PHP_INI_ALL, OnUpdateString, dkim_key, zend_velmar_globals, velmar_globals)
PHP_INI_END()

// What buildno_lib and version_lib hand back, made once.
zend_string* build_number;
zend_string* version;

PHP_GINIT_FUNCTION(velmar)
{
#if defined(ZTS) && defined(COMPILE_DL_VELMAR)
    ZEND_TSRMLS_CACHE_UPDATE();
#endif
    std::memset(velmar_globals, 0, sizeof *velmar_globals);
}

PHP_MINIT_FUNCTION(velmar)
{
    (void)type;
    REGISTER_INI_ENTRIES();
    // Mail dates follow the zone the process started in, read here while
    // no script has had the chance to putenv("TZ=...") it away.
    velmar::mail::process_zone();
    build_number = velmar::module::make_interned(PHP_VELMAR_BUILDNO);
    version = velmar::module::make_interned(PHP_VELMAR_VERSION);
    velmar::module::start_text_group();
    return SUCCESS;
}

PHP_MSHUTDOWN_FUNCTION(velmar)
{
    (void)type;
    UNREGISTER_INI_ENTRIES();
    return SUCCESS;
}

PHP_RINIT_FUNCTION(velmar)
{
    (void)type;
    (void)module_number;
#if defined(ZTS) && defined(COMPILE_DL_VELMAR)
    // This thread's pointer to its own globals, which EG(), PG() and the
    // like read in every file of the module.
    ZEND_TSRMLS_CACHE_UPDATE();
#endif
    return SUCCESS;
}

void velmar_info(ZEND_MODULE_INFO_FUNC_ARGS)
{
    (void)zend_module;
    php_info_print_table_start();
    php_info_print_table_colspan_header(2, const_cast<char*>("Velmar extension support"));
    php_info_print_table_row(2, "Build No", PHP_VELMAR_BUILDNO);
    php_info_print_table_row(2, "Build version", PHP_VELMAR_VERSION);
    php_info_print_table_row(2, "URL", VELMAR_HOME_URL);
    php_info_print_table_row(2, "Built for PHP", velmar::module::kBuiltForPhp);
    // The loops compiled in several forms take the one this processor runs
    // best (or the one VELMAR_FORM_* forces): which, for a report of speed.
    php_info_print_table_row(2, "processor", velmar::processor_model());
    php_info_print_table_row(2, "substr form", velmar::text::substr_form());
    php_info_print_table_row(2, "base64 form", velmar::common::base64_form_name());
    php_info_print_table_row(2, "charset form", velmar::charset::conversion_form());
    php_info_print_table_header(2, "Function", "Support");
    php_info_print_table_row(2, "Check function", "enabled");
    php_info_print_table_row(2, "Charset function", "NCR code, Naked Unicode 2.0, UTF-8, EUC-KR, CP949");
    php_info_print_table_row(2, "Filesystem function", "enabled");
    php_info_print_table_row(2, "HTML function", "enabled");
    php_info_print_table_row(2, "Image function", "enabled, gd library 2.0 or over");
    php_info_print_table_row(2, "Mail function", "enabled");
    php_info_print_table_row(2, "Parse function", "enabled");
    php_info_print_table_end();
    DISPLAY_INI_ENTRIES();
}

}  // namespace

// Both take no arguments and ignore any they are given.
PHP_FUNCTION(buildno_lib)
{
    velmar::module::run(execute_data, return_value, 0, UINT32_MAX,
                        [&](Args&, Result& result, CallContext&) { result.set_interned(build_number); });
}

PHP_FUNCTION(version_lib)
{
    velmar::module::run(execute_data, return_value, 0, UINT32_MAX,
                        [&](Args&, Result& result, CallContext&) { result.set_interned(version); });
}

zend_module_entry velmar_module_entry = {
    STANDARD_MODULE_HEADER,
    "velmar",
    ext_functions,
    PHP_MINIT(velmar),
    PHP_MSHUTDOWN(velmar),
    PHP_RINIT(velmar),
    nullptr,  // request shutdown
    velmar_info,
    PHP_VELMAR_VERSION,
    PHP_MODULE_GLOBALS(velmar),
    PHP_GINIT(velmar),
    nullptr,  // globals shutdown: the texts are the settings', freed with them
    nullptr,  // post-deactivate
    STANDARD_MODULE_PROPERTIES_EX,
};

#ifdef COMPILE_DL_VELMAR
#ifdef ZTS
ZEND_TSRMLS_CACHE_DEFINE()
#endif
ZEND_GET_MODULE(velmar)
#endif
