#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Material and shader properties are addressed by interned ids; look an id up once and keep it.
using PropertyId = int32_t;

// The same name always gives the same id for the life of the process. Thread-safe.
PropertyId ShaderPropertyId(std::string_view name);
// The name of an id made by ShaderPropertyId; empty for any other value.
std::string ShaderPropertyName(PropertyId id);

}  // namespace platform
