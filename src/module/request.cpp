// Request data: the script's $_SERVER array, the web server interface and
// the process environment.
#include "module/binding.h"

extern "C" {
#include "SAPI.h"
#include "php_globals.h"
#include "php_variables.h"
}

#include <cstdlib>

namespace velmar::module {

std::string server_var(std::string_view name)
{
    std::string value;
    host_call([&] {
        // $_SERVER is created on first use when auto_globals_jit is on.
        zend_is_auto_global_str(const_cast<char*>("_SERVER"), sizeof("_SERVER") - 1);
    });
    zval* server = &PG(http_globals)[TRACK_VARS_SERVER];
    if (Z_TYPE_P(server) != IS_ARRAY) return value;

    zend_string* key;
    zval* entry;
    zval* found = nullptr;
    ZEND_HASH_FOREACH_STR_KEY_VAL(Z_ARRVAL_P(server), key, entry)
    {
        if (key && ZSTR_LEN(key) == name.size() &&
            zend_binary_strcasecmp(ZSTR_VAL(key), ZSTR_LEN(key), name.data(), name.size()) == 0) {
            found = entry;
            break;
        }
    }
    ZEND_HASH_FOREACH_END();
    if (!found) return value;

    ZVAL_DEREF(found);
    if (Z_TYPE_P(found) == IS_STRING) return std::string(Z_STRVAL_P(found), Z_STRLEN_P(found));
    zend_string* text = nullptr;
    host_call([&] { text = zval_get_string(found); });
    value.assign(ZSTR_VAL(text), ZSTR_LEN(text));
    zend_string_release(text);
    return value;
}

std::optional<std::string> request_variable(std::string_view name)
{
    // sapi_getenv wants a NUL-terminated name in some interfaces.
    std::string key(name);
    char* value = nullptr;
    host_call([&] { value = sapi_getenv(key.data(), key.size()); });
    if (!value) return std::nullopt;
    std::string copy(value);
    // The value lives on PHP's request heap, so efree releases it once copied.
    efree(value);
    return copy;
}

namespace {

// Holds PHP's environment lock for one scope; a no-op where PHP is not
// thread-safe.
class EnvironmentLock {
public:
    EnvironmentLock() { tsrm_env_lock(); }
    ~EnvironmentLock() { tsrm_env_unlock(); }
    EnvironmentLock(const EnvironmentLock&) = delete;
    EnvironmentLock& operator=(const EnvironmentLock&) = delete;
};

}  // namespace

std::optional<std::string> environment_variable(std::string_view name)
{
    const std::string key(name);
    if (key.find('\0') != std::string::npos) return std::nullopt;
    // The copy is made before the lock goes: a putenv() on another thread
    // may free the text the moment it is released.
    std::optional<std::string> value;
    EnvironmentLock lock;
    if (const char* found = std::getenv(key.c_str())) value.emplace(found);
    return value;
}

std::string request_value(std::string_view name)
{
    if (std::optional<std::string> from_sapi = request_variable(name)) return *from_sapi;
    if (std::optional<std::string> from_env = environment_variable(name)) return *from_env;
    return server_var(name);
}

std::string user_agent()
{
    return request_value("HTTP_USER_AGENT");
}

std::string sapi_name()
{
    return sapi_module.name ? std::string(sapi_module.name) : std::string();
}

}  // namespace velmar::module
