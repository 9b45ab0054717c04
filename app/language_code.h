#pragma once

#include <string>
#include <string_view>

namespace app {

// Settings keep the language's title, which the backend matches exactly; save and backlog file
// names need a code: the title when it is one, else "l" and the first 15 hex digits of its MD5.
std::string LanguageFileCode(std::string_view title);

}  // namespace app
