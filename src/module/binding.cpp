#include "module/binding.h"

extern "C" {
#include "ext/standard/info.h"
#include "main/php_output.h"
#include "zend_exceptions.h"
#include "ext/pcre/php_pcre.h"
}

#include <alloca.h>
#include <cstring>
#include <new>

namespace velmar::module {

// ---- arguments -------------------------------------------------------------

void Args::release_held()
{
    for (zend_string* s : held_) zend_string_release(s);
}

std::string_view Args::converted_string(zval* arg)
{
    held_.reserve(held_.size() + 1);
    zend_string* converted = nullptr;
    // Conversion may run a __toString method or warn ("Array to string
    // conversion"); both are host work that may bail out.
    host_call([&] { converted = zval_get_string(arg); });
    held_.push_back(converted);
    return {ZSTR_VAL(converted), ZSTR_LEN(converted)};
}

long Args::converted_integer(zval* arg)
{
    zend_long value = 0;
    host_call([&] { value = zval_get_long(arg); });
    return static_cast<long>(value);
}

double Args::converted_number(zval* arg)
{
    double value = 0;
    host_call([&] { value = zval_get_double(arg); });
    return value;
}

bool Args::boolean(uint32_t i) const { return zend_is_true(raw(i)); }

// ---- results ---------------------------------------------------------------

void Result::set_string(std::string_view value)
{
    zend_string* str = allocate(value.size());
    std::memcpy(ZSTR_VAL(str), value.data(), value.size());
    adopt(str, value.size());
}

namespace {

// An allocation can end the script only by passing the memory limit, and
// the allocator grows by whole chunks: with a chunk and the block itself to
// spare under the limit, it cannot, and needs no guard.
bool allocation_may_bail_out(size_t size)
{
    zend_long limit = PG(memory_limit);
    if (limit <= 0) return false;
    size_t headroom = size + ZEND_MM_CHUNK_SIZE + ZEND_MM_PAGE_SIZE;
    return zend_memory_usage(true) + headroom > static_cast<size_t>(limit);
}

}  // namespace

zend_string* Result::allocate(size_t capacity)
{
    if (!allocation_may_bail_out(capacity)) return zend_string_alloc(capacity, 0);
    zend_string* str = nullptr;
    host_call([&] { str = zend_string_alloc(capacity, 0); });
    return str;
}

void Result::release_unfinished(zend_string* str) { zend_string_efree(str); }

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
        for (const std::string& item : items)
            add_next_index_stringl(rv_, item.data(), item.size());
    });
}

// ---- the guard -------------------------------------------------------------

namespace {

zend_string* copy_message(std::string_view text)
{
    return zend_string_init(text.data(), text.size(), 0);
}

void keep_warnings(const CallContext& ctx, Outcome& outcome)
{
    if (ctx.warnings.empty()) return;
    outcome.warning_count = static_cast<uint32_t>(ctx.warnings.size());
    outcome.warnings = static_cast<zend_string**>(
        safe_emalloc(outcome.warning_count, sizeof(zend_string*), 0));
    for (uint32_t i = 0; i < outcome.warning_count; ++i)
        outcome.warnings[i] = copy_message(ctx.warnings[i]);
}

}  // namespace

// The pattern limits are the pcre extension's settings, read from its
// globals: looking the settings up by name would cost more than many of
// the calls themselves.
CallContext make_context()
{
    CallContext ctx;
    ctx.limits.backtrack_limit = static_cast<long>(PCRE_G(backtrack_limit));
    ctx.limits.recursion_limit = static_cast<long>(PCRE_G(recursion_limit));
    return ctx;
}

void absorb_exception(Outcome& outcome)
{
    try {
        throw;
    } catch (const Fatal& fatal) {
        outcome.fatal = copy_message(fatal.what());
    } catch (const HostBailout&) {
        outcome.bailout = true;
    } catch (const std::bad_alloc&) {
        outcome.fatal = copy_message("Out of memory");
    } catch (const std::exception& error) {
        outcome.fatal = copy_message(error.what());
    } catch (...) {
        outcome.fatal = copy_message("Unexpected internal error");
    }
}

void settle(zval* return_value, const CallContext& ctx, Outcome& outcome)
{
    if (outcome.fatal || outcome.bailout) {
        zval_ptr_dtor(return_value);
        ZVAL_NULL(return_value);
    }
    if (!outcome.bailout) keep_warnings(ctx, outcome);
}

void finish(Outcome& outcome)
{
    // No C++ object is alive in this frame: everything below may leave by
    // longjmp.
    for (uint32_t i = 0; i < outcome.warning_count; ++i) {
        zend_string* text = outcome.warnings[i];
        if (!EG(exception)) zend_error(E_WARNING, "%s", ZSTR_VAL(text));
        zend_string_release(text);
    }
    if (outcome.warnings) efree(outcome.warnings);

    if (outcome.bailout) zend_bailout();

    if (outcome.fatal) {
        // The message must not outlive the bailout in request memory, so it
        // moves to this frame's stack, which the longjmp reclaims.
        size_t length = ZSTR_LEN(outcome.fatal);
        char* text;
        if (length < 64 * 1024) {
            text = static_cast<char*>(alloca(length + 1));
            std::memcpy(text, ZSTR_VAL(outcome.fatal), length + 1);
            zend_string_release(outcome.fatal);
        } else {
            text = ZSTR_VAL(outcome.fatal);  // left to the end of the request
        }
        zend_error_noreturn(E_ERROR, "%s", text);
    }

    if (outcome.exit && !EG(exception)) zend_throw_unwind_exit();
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

std::function<void(std::string_view)> output_sink()
{
    return [](std::string_view text) { write_output(text); };
}

}  // namespace velmar::module
