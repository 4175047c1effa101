// The slug of a name: the folder and branch name of a new thread, and the id of a saved profile.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "util/core_error.h"

namespace mq::threads::slug {

// Lower-case ASCII letters and digits of `name` (Latin-1 letters with diacritics spelled without
// them, "ß" as "ss"), runs of anything else turned into one hyphen between them, at most 100
// characters. Fails with invalidThreadName (carrying `name` as given) when nothing is left or
// when the slug is a name Windows reserves for devices. Any thread.
[[nodiscard]] std::expected<std::string, CoreError> slugify(std::string_view name);

}  // namespace mq::threads::slug
