// Script functions of the Korean text group.
#include "module/binding.h"
#include "module/startup.h"
#include "text/postposition.h"
#include "text/text.h"

using velmar::module::Args;
using velmar::module::Result;

PHP_FUNCTION(is_hangul_lib)
{
    velmar::module::run(execute_data, return_value, 1, 1, [&](Args& args, Result& result) {
        result.set_integer(velmar::text::is_hangul(args.string(0)));
    });
}

namespace {

// Hands the substring's piece to the script.
class ResultSink final : public velmar::text::PieceSink {
public:
    explicit ResultSink(Result& result) : result_(result) {}
    void put(std::string_view piece) override { result_.set_string(piece); }
    void build(std::size_t capacity, const velmar::text::PieceWriter& write) override
    {
        result_.fill_string(capacity, [&](char* out) { return write(out); });
    }

private:
    Result& result_;
};

}  // namespace

PHP_FUNCTION(substr_lib)
{
    velmar::module::run(execute_data, return_value, 2, 4, [&](Args& args, Result& result) {
        std::string_view text = args.string(0);
        long start = args.integer(1);
        std::optional<long> length;
        // A null length is no length, as with PHP's own substr(): it is the
        // only way to reach the UTF-8 flag without cutting the text short.
        if (args.count() > 2 && !args.is_null(2)) length = args.integer(2);
        bool utf8 = args.integer_or(3, 0) == 1;
        ResultSink sink(result);
        if (!velmar::text::substr(text, start, length, utf8, sink)) result.set_false();
    });
}

namespace {

// Every form a postposition can take, made once: a call hands one out
// without allocating or copying it.
zend_string* postposition_forms[velmar::text::kPostpositionForms];

}  // namespace

void velmar::module::start_text_group()
{
    for (std::size_t i = 0; i < velmar::text::kPostpositionForms; ++i)
        postposition_forms[i] = make_interned(velmar::text::postposition_form_text(i));
}

PHP_FUNCTION(postposition_lib)
{
    velmar::module::run(execute_data, return_value, 2, 3, [&](Args& args, Result& result) {
        std::string_view word = args.string(0);
        std::string_view particle = args.string(1);
        bool utf8 = args.integer_or(2, 0) == 1;
        result.set_interned(postposition_forms[velmar::text::postposition_form(word, particle, utf8)]);
    });
}
