// The 19 replacements of automatic linking, shared by the plain form that
// runs each over the whole text and the quick form that runs each only
// where it can match. Internal to src/html.
#pragma once

#include <vector>

#include "common/patterns.h"

namespace velmar::html::detail {

struct Step {
    common::Regex regex;
    common::Replacement replacement;
};

// Steps 1 to 18, in their order; index k is step k + 1.
const std::vector<Step>& steps_before_last();

// Step 19, the one that depends on the browser.
const Step& last_step(bool msie);

}  // namespace velmar::html::detail
