#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Fills numbered placeholders ("{0}", "{1}") of a format text from downloaded tables. Never
// fails: a placeholder without an argument, a lone brace or anything else it cannot fill stays
// as it is.
std::string FormatPlaceholders(std::string_view format, const std::vector<std::string>& args);

}  // namespace ui
