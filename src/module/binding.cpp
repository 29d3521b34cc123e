#include "module/binding.h"
#include "module/php_velmar.h"

extern "C" {
#include "ext/standard/info.h"
#include "main/php_output.h"
#include "zend_exceptions.h"
#include "ext/standard/file.h"
#include "main/fopen_wrappers.h"
#include "main/php_open_temporary_file.h"
}

#include <alloca.h>
#include <cstdlib>
#include <cstring>
#include <new>

namespace velmar::module {

// ---- the host's own guard ----------------------------------------------------

bool run_guarded(void (*work)(void*), void* data)
{
    // Written after the longjmp, read after it: volatile, so that the
    // setjmp cannot leave a stale copy of it in a register.
    volatile bool returned = false;
    zend_try
    {
        work(data);
        returned = true;
    }
    zend_end_try();
    return returned;
}

// ---- arguments -------------------------------------------------------------

void Args::release_held()
{
    for (uint32_t i = 0; i < held_count_; ++i) zend_string_release(held_[i]);
    std::free(held_);
}

std::string_view Args::converted_string(zval* arg)
{
    // Room first: once converted, the string is held whatever happens.
    if (held_count_ == held_room_) {
        const uint32_t room = held_room_ ? held_room_ * 2 : 4;
        void* grown = std::realloc(held_, room * sizeof(zend_string*));
        if (!grown) throw std::bad_alloc();
        held_ = static_cast<zend_string**>(grown);
        held_room_ = room;
    }
    zend_string* converted = nullptr;
    // Conversion may run a __toString method or warn ("Array to string
    // conversion"); both are host work that may bail out.
    host_call([&] { converted = zval_get_string(arg); });
    held_[held_count_++] = converted;
    if (EG(exception)) throw ConversionThrew{};
    return {ZSTR_VAL(converted), ZSTR_LEN(converted)};
}

long Args::converted_integer(zval* arg)
{
    zend_long value = 0;
    host_call([&] { value = zval_get_long(arg); });
    if (EG(exception)) throw ConversionThrew{};
    return static_cast<long>(value);
}

double Args::converted_number(zval* arg)
{
    double value = 0;
    host_call([&] { value = zval_get_double(arg); });
    if (EG(exception)) throw ConversionThrew{};
    return value;
}

// ---- results ---------------------------------------------------------------

namespace {

size_t real_usage()
{
    return zend_memory_usage(true);
}

size_t limit_or_zero()
{
    const zend_long limit = PG(memory_limit);
    return limit > 0 ? static_cast<size_t>(limit) : 0;
}

// A block above the largest that chunks hold is mapped on its own, and
// counted at its size rounded to pages.
size_t own_mapping_size(size_t length)
{
    const size_t bytes = _ZSTR_STRUCT_SIZE(length);
    return (bytes + ZEND_MM_PAGE_SIZE - 1) / ZEND_MM_PAGE_SIZE * ZEND_MM_PAGE_SIZE;
}

}  // namespace

// Only an allocation that may reach the limit needs the guard (PHP before
// 8.2.35 ends the script inside it); the common small result goes straight in.
zend_string* Result::allocate(size_t capacity)
{
    if (fits_under_limit(capacity)) return zend_string_alloc(capacity, 0);
    zend_string* str = nullptr;
    host_call([&] { str = zend_string_alloc(capacity, 0); });
    return str;
}

// A result that may not fit. One that a chunk can hold passes the limit, if
// at all, by a chunk, as any allocation may. A larger one that surely does
// not fit is asked of the host the way a growing buffer would ask for it,
// in steps of a quarter more each; the content waits in scratch memory, so
// each step gives back the one before. The step that passes memory_limit
// then passes it by at most a quarter and never reaches the hard limit, and
// ends the work (host_call reports it); its block is left to the end of the
// request, which PHP's error brings at once.
zend_string* Result::allocate_exact(size_t length)
{
    const size_t limit = limit_or_zero();
    const bool surely_over = length > kHeldInChunk && limit && real_usage() + own_mapping_size(length) > limit;
    if (!surely_over) return allocate(length);
    size_t size = kHeldInChunk + 1;
    for (;;) {
        zend_string* str = nullptr;
        host_call([&] { str = zend_string_alloc(size, 0); });
        if (size == length) return str;
        zend_string_efree(str);
        size = length - size > size / 4 ? size + size / 4 : length;
    }
}

zend_string* make_interned(std::string_view text)
{
    return zend_string_init_interned(text.data(), text.size(), 1);
}

char* Result::room_for_nothing()
{
    static char nothing[1];
    return nothing;
}

void Result::release_unfinished(zend_string* str)
{
    zend_string_efree(str);
}

void Result::copy_in(const char* bytes, size_t length)
{
    if (length == 0) {
        set_empty_string();
        return;
    }
    zend_string* str = allocate_exact(length);
    std::memcpy(ZSTR_VAL(str), bytes, length);
    adopt(str, length);
}

void Result::adopt(zend_string* str, size_t length)
{
    // Worst-case buffers may be far larger than what was written; give the
    // rest back when it is worth a reallocation: results are often kept
    // (a page's titles, say), so none holds more than half again its size.
    const size_t slack = ZSTR_LEN(str) - length;
    if (slack > 4096 || (slack >= 64 && slack > length / 2)) {
        zend_string* shrunk = nullptr;
        host_call([&] { shrunk = zend_string_truncate(str, length, 0); });
        str = shrunk;
    }
    ZSTR_LEN(str) = length;
    ZSTR_VAL(str)[length] = '\0';
    clear();
    if (length == 0) {
        zend_string_efree(str);
        ZVAL_EMPTY_STRING(rv_);
    } else {
        ZVAL_NEW_STR(rv_, str);
    }
}

void Result::set_array(const std::vector<std::pair<std::string, std::string>>& assoc)
{
    clear();
    host_call([&] {
        array_init_size(rv_, static_cast<uint32_t>(assoc.size()));
        for (const auto& [key, value] : assoc)
            add_assoc_stringl_ex(rv_, key.data(), key.size(), value.data(), value.size());
    });
}

void Result::set_list(const std::vector<std::string>& items)
{
    clear();
    host_call([&] {
        array_init_size(rv_, static_cast<uint32_t>(items.size()));
        for (const std::string& item : items) add_next_index_stringl(rv_, item.data(), item.size());
    });
}

// ---- the guard -------------------------------------------------------------
//
// Between the body and finish() the call's C++ objects are alive or being
// unwound (absorb_exception runs inside a catch block), so the guard keeps
// its texts in the module's own memory there and asks nothing of the host.

namespace {

constexpr char kOutOfMemory[] = "Out of memory";

// A malloc'd copy, or nullptr when even that is refused.
char* own_copy(const char* text, size_t length) noexcept
{
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* own_copy(const char* text) noexcept
{
    return own_copy(text, std::strlen(text));
}

void set_fatal(Outcome& outcome, const char* text) noexcept
{
    std::free(outcome.fatal);
    outcome.fatal = own_copy(text);
    if (!outcome.fatal) outcome.fatal = own_copy(kOutOfMemory);
}

void keep_warnings(const CallContext& ctx, Outcome& outcome) noexcept
{
    if (ctx.warnings.empty()) return;
    const size_t count = ctx.warnings.size();
    outcome.warnings = static_cast<char**>(std::calloc(count, sizeof(char*)));
    if (!outcome.warnings) return;
    for (size_t i = 0; i < count; ++i) {
        const std::string& text = ctx.warnings[i];
        char* copy = own_copy(text.data(), text.size());
        if (!copy) break;
        outcome.warnings[outcome.warning_count++] = copy;
    }
}

}  // namespace

void absorb_exception(Outcome& outcome) noexcept
{
    try {
        throw;
    } catch (const Fatal& fatal) {
        set_fatal(outcome, fatal.what());
    } catch (const HostBailout&) {
        outcome.bailout = true;
    } catch (const MemoryLimitReached&) {
        outcome.memory_limit = true;
    } catch (const ConversionThrew&) {
        outcome.conversion_threw = true;
    } catch (const std::bad_alloc&) {
        set_fatal(outcome, kOutOfMemory);
    } catch (const std::exception& error) {
        set_fatal(outcome, error.what());
    } catch (...) {
        set_fatal(outcome, "Unexpected internal error");
    }
}

void settle(zval* return_value, const CallContext& ctx, Outcome& outcome) noexcept
{
    if (outcome.fatal || outcome.bailout || outcome.memory_limit || outcome.conversion_threw) {
        zval_ptr_dtor(return_value);
        ZVAL_NULL(return_value);
    }
    // The script is ending: its warnings would only come before the error.
    // After a conversion that threw, the call stopped before its work, and
    // what it noted until then is not the script's to see.
    if (!outcome.bailout && !outcome.memory_limit && !outcome.conversion_threw) keep_warnings(ctx, outcome);
}

void finish(Outcome& outcome)
{
    // No C++ object is alive in this frame: everything below may leave by
    // longjmp (a fatal error, or an error handler that ends the script in
    // the middle of the warnings). So the texts move to this frame's stack,
    // which the longjmp reclaims, and the module's copies are freed before
    // anything is raised. Texts too long for the stack go to request memory,
    // which the end of the request frees.
    size_t total = outcome.fatal ? std::strlen(outcome.fatal) + 1 : 0;
    for (uint32_t i = 0; i < outcome.warning_count; ++i) total += std::strlen(outcome.warnings[i]) + 1;
    const bool on_stack = total <= 64 * 1024;
    char* block = nullptr;
    if (total) block = static_cast<char*>(on_stack ? alloca(total) : emalloc(total));

    char* next = block;
    const char* fatal = nullptr;
    if (outcome.fatal) {
        const size_t length = std::strlen(outcome.fatal) + 1;
        std::memcpy(next, outcome.fatal, length);
        std::free(outcome.fatal);
        fatal = next;
        next += length;
    }
    const char* const warnings = next;
    const uint32_t warning_count = outcome.warning_count;
    for (uint32_t i = 0; i < warning_count; ++i) {
        const size_t length = std::strlen(outcome.warnings[i]) + 1;
        std::memcpy(next, outcome.warnings[i], length);
        std::free(outcome.warnings[i]);
        next += length;
    }
    std::free(outcome.warnings);
    const bool bailout = outcome.bailout;
    const bool exit = outcome.exit;
    outcome = kNothingToReport;

    // Warnings are the called function's, whatever routine inside met the
    // fault, and read as PHP's own do: "name(): message".
    const char* function = get_active_function_name();
    const char* text = warnings;
    for (uint32_t i = 0; i < warning_count; ++i) {
        if (!EG(exception)) zend_error(E_WARNING, "%s(): %s", function, text);
        text += std::strlen(text) + 1;
    }

    if (bailout) {
        if (block && !on_stack) efree(block);
        zend_bailout();
    }
    if (fatal) zend_error_noreturn(E_ERROR, "%s", fatal);  // a longer text is left to the end of the request
    if (block && !on_stack) efree(block);
    if (exit && !EG(exception)) zend_throw_unwind_exit();
}

void wrong_param_count()
{
    zend_error(E_WARNING, "Wrong parameter count for %s()", get_active_function_name());
}

// ---- output ----------------------------------------------------------------

void write_output(std::string_view text)
{
    host_call([&] { php_output_write(text.data(), text.size()); });
}

// ---- paths and settings ----------------------------------------------------

std::optional<std::string> resolve_script_path(std::string_view path, CallContext& ctx)
{
    // PHP 8's own file functions refuse such a path: "x.php\0.jpg" would
    // pass a script's ".jpg" test and name x.php.
    if (path.find('\0') != std::string_view::npos) {
        ctx.warn("Path must not contain any null bytes");
        return std::nullopt;
    }
    const std::string given(path);
    char* expanded = nullptr;
    bool allowed = false;
    host_call([&] {
        expanded = expand_filepath(given.c_str(), nullptr);
        if (expanded) allowed = php_check_open_basedir(expanded) == 0;
    });
    if (!expanded) {
        ctx.warn("Path " + given + " cannot be resolved");
        return std::nullopt;
    }
    std::string resolved(expanded);
    efree(expanded);
    if (!allowed) return std::nullopt;  // PHP has warned
    return resolved;
}

bool script_path_exists(const std::string& path)
{
    if (path.find('\0') != std::string::npos) return false;
    zend_stat_t st{};
    int rc = -1;
    // The virtual working directory's stat: the process's own cwd when PHP
    // is not thread-safe, the request's otherwise.
    host_call([&] { rc = VCWD_STAT(path.c_str(), &st); });
    return rc == 0;
}

std::string temporary_directory()
{
    // PHP reads TMPDIR when it first looks, outside the environment lock.
    const char* dir = nullptr;
    tsrm_env_lock();
    const bool returned =
        run_guarded([](void* out) { *static_cast<const char**>(out) = php_get_temporary_directory(); }, &dir);
    tsrm_env_unlock();
    if (!returned) throw HostBailout{};
    if (!dir) return std::string();
    char* expanded = nullptr;
    host_call([&] { expanded = expand_filepath(dir, nullptr); });
    if (!expanded) return std::string(dir);
    std::string absolute(expanded);
    efree(expanded);
    return absolute;
}

std::string include_path()
{
    const char* setting = PG(include_path);
    return setting ? std::string(setting) : std::string();
}

double default_socket_timeout()
{
    return static_cast<double>(FG(default_socket_timeout));
}

size_t memory_limit_bytes()
{
    return limit_or_zero();
}

std::string setting(std::string_view name)
{
    // Read from the module's globals, where PHP keeps each entry's current
    // text (ini_set and per-directory values included).
    static constexpr std::pair<std::string_view, char * zend_velmar_globals::*> entries[] = {
        {"velmar.helo_name", &zend_velmar_globals::helo_name},
        {"velmar.smtp_tls", &zend_velmar_globals::smtp_tls},
        {"velmar.smtp_cafile", &zend_velmar_globals::smtp_cafile},
        {"velmar.smtp_relay", &zend_velmar_globals::smtp_relay},
        {"velmar.smtp_user", &zend_velmar_globals::smtp_user},
        {"velmar.smtp_password", &zend_velmar_globals::smtp_password},
        {"velmar.dkim_domain", &zend_velmar_globals::dkim_domain},
        {"velmar.dkim_selector", &zend_velmar_globals::dkim_selector},
        {"velmar.dkim_key", &zend_velmar_globals::dkim_key},
    };
    for (const auto& [entry, field] : entries) {
        if (entry != name) continue;
        const char* value = ZEND_MODULE_GLOBALS_BULK(velmar)->*field;
        return value ? std::string(value) : std::string();
    }
    return {};
}

}  // namespace velmar::module
