// The binding between PHP handlers and the PHP-free core.
//
// PHP ends a script (fatal error, bailout) with longjmp, which skips C++
// destructors. So a handler never lets the host unwind across C++ objects:
// run() executes the handler body inside a guard that turns every way out
// (velmar::Fatal, a host bailout caught in a host call, a C++ error) into a
// plain record, lets every C++ object go out of scope, and only then raises
// the warnings, the fatal error, the bailout or the exit.
#pragma once

extern "C" {
#include "php.h"
#include "ext/pcre/php_pcre.h"
}

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/call.h"
#include "module/engine_compat.h"

namespace velmar::module {

// Thrown by host calls made from inside the guard when the host bailed out
// (an aborted connection, a fatal error in a callback); the bailout resumes
// after unwinding.
struct HostBailout {};

// Thrown by host calls once the host reports its memory limit reached. PHP
// raises "Allowed memory size ... exhausted" itself at its next safe point;
// the call only has to stop its work and hand back nothing.
struct MemoryLimitReached {};

// Thrown once converting an argument left a PHP exception pending (an
// object without __toString, a __toString that throws, an error handler
// that throws on "Array to string conversion"). PHP's own functions stop
// there: the call does no work with the text it could not read, raises
// nothing of its own and hands the exception to the script's catch block.
struct ConversionThrew {};

// Runs work(data) and reports whether it returned normally: false when the
// host bailed out inside it. Out of line and free of C++ objects, so that the
// setjmp of PHP's guard sits in one plain frame.
bool run_guarded(void (*work)(void*), void* data);

// Runs plain C host code that may bail out; a bailout becomes HostBailout,
// a memory limit reached inside becomes MemoryLimitReached. The callable
// must not own C++ objects with destructors.
template <class F> void host_call(F&& f)
{
    using Callable = std::remove_reference_t<F>;
    auto work = [](void* data) { (*static_cast<Callable*>(data))(); };
    if (!run_guarded(work, const_cast<void*>(static_cast<const void*>(std::addressof(f))))) throw HostBailout{};
    if (memory_limit_reached()) throw MemoryLimitReached{};
}

// The call's arguments, converted as PHP converts them. The caller's values
// are never changed; converted strings live until the handler returns.
class Args {
public:
    Args(zend_execute_data* execute_data, uint32_t count) : execute_data_(execute_data), count_(count) {}
    ~Args()
    {
        if (held_) release_held();
    }
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;

    uint32_t count() const { return count_; }
    bool is_null(uint32_t i) const { return Z_TYPE_P(raw(i)) == IS_NULL; }
    // The common cases (already a string, an integer, a double) are read in
    // place; only conversions call into the host.
    std::string_view string(uint32_t i)
    {
        zval* arg = raw(i);
        if (Z_TYPE_P(arg) == IS_STRING) return {Z_STRVAL_P(arg), Z_STRLEN_P(arg)};
        return converted_string(arg);
    }
    long integer(uint32_t i) const
    {
        zval* arg = raw(i);
        return Z_TYPE_P(arg) == IS_LONG ? static_cast<long>(Z_LVAL_P(arg)) : converted_integer(arg);
    }
    double number(uint32_t i) const
    {
        zval* arg = raw(i);
        return Z_TYPE_P(arg) == IS_DOUBLE ? Z_DVAL_P(arg) : converted_number(arg);
    }
    // An optional parameter: the argument when the script passed it, else the
    // fallback. An argument left out is never converted, so a default never
    // raises a conversion warning.
    std::string_view string_or(uint32_t i, std::string_view fallback) { return i < count_ ? string(i) : fallback; }
    long integer_or(uint32_t i, long fallback) const { return i < count_ ? integer(i) : fallback; }

private:
    // Every parameter is taken by value, and the engine never hands a
    // reference to one (PHP's own parameter parsing relies on the same).
    zval* raw(uint32_t i) const { return ZEND_CALL_ARG(execute_data_, i + 1); }
    std::string_view converted_string(zval* arg);
    void release_held();
    static long converted_integer(zval* arg);
    static double converted_number(zval* arg);

    zend_execute_data* execute_data_;
    uint32_t count_;
    // Converted strings, in the module's own memory: most calls convert
    // nothing and never allocate this.
    uint32_t held_count_ = 0;
    uint32_t held_room_ = 0;
    zend_string** held_ = nullptr;
};

// The call's return value, plus what should happen once the handler has
// unwound.
class Result {
public:
    explicit Result(zval* return_value) : rv_(return_value) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    // The return value starts out as null, so scalars are written straight in.
    void set_null()
    {
        clear();
        ZVAL_NULL(rv_);
    }
    void set_bool(bool value)
    {
        clear();
        ZVAL_BOOL(rv_, value);
    }
    void set_integer(long value)
    {
        clear();
        ZVAL_LONG(rv_, value);
    }
    // Most results are short: they are checked against the limit and copied
    // in line, with no call out of the module but the allocation and the
    // reading of the memory in use.
    void set_string(std::string_view value)
    {
        const size_t length = value.size();
        if (length == 0) {
            set_empty_string();
            return;
        }
        // PHP holds every one-byte string made once, as its own substr()
        // hands them out.
        if (length == 1) {
            set_interned(ZSTR_CHAR(static_cast<unsigned char>(value[0])));
            return;
        }
        if (length <= kHeldInChunk && fits_under_limit(length)) {
            zend_string* str = zend_string_init(value.data(), length, 0);
            clear();
            ZVAL_NEW_STR(rv_, str);
            return;
        }
        copy_in(value.data(), length);
    }
    // A string made once by make_interned(): no memory, no copy.
    void set_interned(zend_string* str)
    {
        clear();
        ZVAL_INTERNED_STR(rv_, str);
    }
    // The false a script function hands back when it refuses its input or
    // finds nothing (the warning, if any, is already in the call's context).
    void set_false() { set_bool(false); }
    // The text when there is one, else that same false.
    void set_string_or_false(const std::optional<std::string>& value)
    {
        if (value) {
            set_string(*value);
        } else {
            set_false();
        }
    }
    // A string built once in place: writer(char* out) writes at most
    // `capacity` bytes (the worst case for its input) and returns how many
    // it wrote.
    //
    // The worst case is often several times what is written. Where it would
    // not fit under memory_limit, the writer works in the module's own
    // scratch memory and only the bytes written are asked of the host: a
    // text whose result fits is then not refused for its worst case, and the
    // worst case never carries the process past PHP's hard limit.
    template <class Writer> void fill_string(size_t capacity, Writer&& writer);
    // Associative array of strings, keys in the given order.
    void set_array(const std::vector<std::pair<std::string, std::string>>& assoc);
    // List of strings, keys 0, 1, ...
    void set_list(const std::vector<std::string>& items);

    // End the script as PHP's exit does, after the handler has returned.
    void exit_after() { exit_ = true; }
    bool exits() const { return exit_; }

private:
    // A result that a chunk can hold is allocated at its size whatever the
    // limit says; only larger ones may take the longer road of copy_in().
    static constexpr size_t kHeldInChunk = ZEND_MM_MAX_LARGE_SIZE;

    void clear()
    {
        if (Z_REFCOUNTED_P(rv_)) zval_ptr_dtor(rv_);
    }
    // An empty view may carry no pointer at all, and an empty string needs
    // no memory.
    void set_empty_string()
    {
        clear();
        ZVAL_EMPTY_STRING(rv_);
    }
    // Where a writer with nothing to write writes: never into, so one for
    // every call and thread.
    static char* room_for_nothing();
    // The allocator grows by whole chunks: with a chunk and the block itself
    // to spare under the limit, an allocation cannot reach it.
    static bool fits_under_limit(size_t size)
    {
        const zend_long limit = PG(memory_limit);
        if (limit <= 0) return true;
        const size_t headroom = size + ZEND_MM_CHUNK_SIZE + ZEND_MM_PAGE_SIZE;
        return headroom <= static_cast<size_t>(limit) &&
               zend_memory_usage(true) <= static_cast<size_t>(limit) - headroom;
    }
    zend_string* allocate(size_t capacity);
    zend_string* allocate_exact(size_t length);
    void adopt(zend_string* str, size_t length);
    void release_unfinished(zend_string* str);
    void copy_in(const char* bytes, size_t length);

    zval* rv_;
    bool exit_ = false;
};

template <class Writer> void Result::fill_string(size_t capacity, Writer&& writer)
{
    // Nothing to write needs no memory: the writer gets room for nothing.
    if (capacity == 0) {
        writer(room_for_nothing());
        set_empty_string();
        return;
    }
    if (!fits_under_limit(capacity)) {
        std::unique_ptr<char[]> scratch(new char[capacity]);
        copy_in(scratch.get(), writer(scratch.get()));
        return;
    }
    zend_string* str = zend_string_alloc(capacity, 0);
    size_t length;
    try {
        length = writer(ZSTR_VAL(str));
    } catch (...) {
        release_unfinished(str);
        throw;
    }
    adopt(str, length);
}

// A text a handler hands back often and unchanged, made once at module
// startup as PHP makes its own names: the engine neither counts references
// to it nor frees it, so every call and every thread may hand it out.
// Only during startup.
zend_string* make_interned(std::string_view text);

// What the guard hands back: plain data only, safe across a longjmp. The
// texts are the module's own (malloc) until finish() moves them to the host.
// A call that goes well never writes one: run() fills it in only once there
// is something to report.
struct Outcome {
    char** warnings;
    uint32_t warning_count;
    char* fatal;
    bool bailout;
    bool exit;
    bool memory_limit;
    // An argument's conversion threw: nothing is raised, the exception is
    // the script's.
    bool conversion_threw;
};
inline constexpr Outcome kNothingToReport{nullptr, 0, nullptr, false, false, false, false};

// The pattern limits are the pcre extension's settings, read from its
// globals: looking the settings up by name would cost more than many of
// the calls themselves.
inline CallContext make_context()
{
    CallContext ctx;
    ctx.limits.backtrack_limit = static_cast<long>(PCRE_G(backtrack_limit));
    ctx.limits.recursion_limit = static_cast<long>(PCRE_G(recursion_limit));
    return ctx;
}
// Records the exception being handled (inside a catch block) in outcome.
void absorb_exception(Outcome& outcome) noexcept;
// After the body: drops the return value of a failed call and copies the
// warnings out of ctx.
void settle(zval* return_value, const CallContext& ctx, Outcome& outcome) noexcept;
// Raises what the outcome holds; may leave by longjmp or end the script.
void finish(Outcome& outcome);
void wrong_param_count();

// Every handler's entry: checks the argument count (min..max), runs the body
// inside the guard, then raises what the core reported.
//
// A body that takes no CallContext (body(args, result)) cannot warn and uses
// no pattern limits: its call builds no context, so a short call pays neither
// for the limits' reading nor for the warnings' list and its test.
template <class F>
void run(zend_execute_data* execute_data, zval* return_value, uint32_t min_args, uint32_t max_args, F&& body)
{
    uint32_t count = ZEND_NUM_ARGS();
    if (count < min_args || count > max_args) {
        wrong_param_count();
        RETVAL_NULL();
        return;
    }
    Outcome outcome;
    // Whether the body left by an exception, warned or asked for an exit:
    // the three tests a call which went well pays for.
    bool failed = false;
    bool warned = false;
    bool exits = false;
    if constexpr (std::is_invocable_v<F&, Args&, Result&>) {
        try {
            Args args(execute_data, count);
            Result result(return_value);
            body(args, result);
            exits = result.exits();
        } catch (...) {
            outcome = kNothingToReport;
            absorb_exception(outcome);
            failed = true;
        }
        if (failed) settle(return_value, CallContext{}, outcome);
    } else {
        // Every C++ object of the call lives in this scope and is gone
        // before finish() may longjmp.
        CallContext ctx = make_context();
        try {
            Args args(execute_data, count);
            Result result(return_value);
            body(args, result, ctx);
            exits = result.exits();
        } catch (...) {
            outcome = kNothingToReport;
            absorb_exception(outcome);
            failed = true;
        }
        warned = !ctx.warnings.empty();
        if (failed || warned) {
            if (!failed) outcome = kNothingToReport;
            settle(return_value, ctx, outcome);
        }
    }
    if (failed || warned || exits) {
        if (!failed && !warned) outcome = kNothingToReport;
        outcome.exit = exits;
        finish(outcome);
    }
}

// Page output. A bailout inside (the client went away) becomes HostBailout.
void write_output(std::string_view text);

// Request data.
std::string server_var(std::string_view name);
// A variable of the web server interface (under CGI, FastCGI and Apache the
// request headers are among them), or none.
std::optional<std::string> request_variable(std::string_view name);
// A variable of the process environment, read as PHP's getenv() reads it:
// under PHP's environment lock, which a script's putenv() takes on a
// thread-safe PHP, and copied before the lock goes.
std::optional<std::string> environment_variable(std::string_view name);
// A request variable where every request function looks for it: the web
// server interface's first, then the process environment (under the CLI
// that is where a caller puts them, putenv() included), then $_SERVER; ""
// when none has it. An existing empty variable ends the search.
std::string request_value(std::string_view name);
std::string user_agent();
std::string sapi_name();

// A path a script names, as PHP's own file functions take it: refused (a
// warning in ctx) when it holds a NUL byte, made absolute against the
// request's working directory, and held to open_basedir (PHP's own warning).
// Nothing when refused.
std::optional<std::string> resolve_script_path(std::string_view path, CallContext& ctx);
// Whether something exists at the path, a relative one taken against the
// request's working directory: on a thread-safe PHP chdir() moves only the
// request's own, never the process's.
bool script_path_exists(const std::string& path);
// The directory for temporary files, absolute: PHP's setting or TMPDIR may
// name a relative one.
std::string temporary_directory();

// Settings the files group reads.
std::string include_path();
double default_socket_timeout();
// The text of a velmar.* setting by its php.ini name ("velmar.smtp_relay"),
// "" when it is empty or no such setting exists.
std::string setting(std::string_view name);
// memory_limit in bytes, or 0 when there is none.
size_t memory_limit_bytes();

}  // namespace velmar::module
