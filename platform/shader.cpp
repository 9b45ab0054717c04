/*
 * Keeps a process-wide table of shaders by name and works out from their GLSL text which uniforms
 * materials can set. Register checks a source and builds a Shader, whose constructor runs
 * ShaderParser: it strips comments, splits the text into tokens and fills the property list and
 * ids. Only a shader that parsed enters the table, which owns it from then on; Find hands out
 * plain pointers into it. Both calls add the built-in shaders first.
 */
#include "platform/shader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <string>

#include "platform/log.h"

namespace platform {
namespace {

// `uv` and `tint` must keep the names and types that the fragment stage reads, or the two stages
// will not link. UnlitVertexSource gives this text to other shaders, so their fragment stages
// depend on them as well.
constexpr const char* UnlitVertex = R"(
in vec3 narrio_Vertex;
in vec2 narrio_TexCoord;
in vec4 narrio_Color;
uniform mat4 narrio_MatrixMVP;
uniform vec4 _MainTex_ST;
uniform vec4 _Color;
out vec2 uv;
out vec4 tint;
void main() {
  gl_Position = narrio_MatrixMVP * vec4(narrio_Vertex, 1.0);
  uv = narrio_TexCoord * _MainTex_ST.xy + _MainTex_ST.zw;
  // Both colours per vertex: the fragment stage, where a software rasterizer spends its time,
  // does one multiply.
  tint = narrio_Color * _Color;
}
)";

constexpr const char* UnlitFragment = R"(
in vec2 uv;
in vec4 tint;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
  fragColor = texture(_MainTex, uv) * tint;
}
)";

constexpr const char* BlitVertex = R"(
in vec3 narrio_Vertex;
in vec2 narrio_TexCoord;
uniform vec4 _MainTex_ST;
out vec2 uv;
void main() {
  gl_Position = vec4(narrio_Vertex.xy, 0.0, 1.0);
  uv = narrio_TexCoord * _MainTex_ST.xy + _MainTex_ST.zw;
}
)";

constexpr const char* BlitFragment = R"(
in vec2 uv;
uniform sampler2D _MainTex;
out vec4 fragColor;
void main() {
  fragColor = texture(_MainTex, uv);
}
)";

// Cuts comments out, so that the word `uniform` inside one is not taken for a declaration.
std::string StripComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "//") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      // `end` is the index of the star, so `end + 1` is the slash and the loop's own step moves
      // past it. A comment that is never closed swallows the rest of the text.
      i = end == std::string_view::npos ? text.size() : end + 1;
      // Without the space, `uniform` and `vec4` with nothing but a comment between them would join
      // into one word.
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits into identifiers, numbers and single punctuation characters.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  for (size_t i = 0; i < text.size();) {
    // The cast is needed because isspace and isalnum are undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (std::isalnum(c) || c == '_') {
      size_t j = i;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      tokens.push_back(text.substr(i, j - i));
      i = j;
    } else {
      tokens.emplace_back(1, text[i]);
      ++i;
    }
  }
  return tokens;
}

// Leaves `type` untouched when it returns false. A uniform of a type outside this table makes the
// whole shader fail to parse.
bool TypeOf(const std::string& token, ShaderPropertyType& type) {
  static const std::map<std::string, ShaderPropertyType, std::less<>> types = {
      {"float", ShaderPropertyType::Float},   {"int", ShaderPropertyType::Int},
      {"vec2", ShaderPropertyType::Vector},   {"vec3", ShaderPropertyType::Vector},
      {"vec4", ShaderPropertyType::Vector},   {"mat4", ShaderPropertyType::Matrix},
      {"sampler2D", ShaderPropertyType::Texture}};
  auto it = types.find(token);
  if (it == types.end()) return false;
  type = it->second;
  return true;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The map holds pointers, so a Shader keeps its address while others are added. The transparent
// comparison lets Find search by string_view without building a string.
struct Registry {
  std::map<std::string, std::unique_ptr<Shader>, std::less<>> shaders;
  bool builtInsAdded = false;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

void AddBuiltIns() {
  Registry& registry = GetRegistry();
  if (registry.builtInsAdded) return;
  // Set before the Register calls below, because Register calls this function again; set
  // afterwards, the two would recurse without end.
  registry.builtInsAdded = true;
  ShaderSource unlit;
  unlit.name = "Narrio/Unlit";
  unlit.vertex = UnlitVertex;
  unlit.fragment = UnlitFragment;
  unlit.blend = {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOp::Add};
  unlit.srcBlendProperty = "_SrcBlend";
  unlit.dstBlendProperty = "_DstBlend";
  unlit.blendOpProperty = "_BlendOp";
  unlit.defaults = {{"_Color", glm::vec4(1.0f), {}},
                    {"_MainTex", {}, "white"},
                    {"_SrcBlend", glm::vec4(5.0f), {}},
                    {"_DstBlend", glm::vec4(10.0f), {}},
                    {"_BlendOp", glm::vec4(0.0f), {}}};
  Shader::Register(std::move(unlit));
  ShaderSource blit;
  blit.name = "Hidden/Narrio/Blit";
  blit.vertex = BlitVertex;
  blit.fragment = BlitFragment;
  blit.defaults = {{"_MainTex", {}, "white"}};
  Shader::Register(std::move(blit));
}

}  // namespace

const char* Shader::UnlitVertexSource() { return UnlitVertex; }
const char* Shader::UnlitFragmentSource() { return UnlitFragment; }

// Reads the uniform declarations of both stages.
struct ShaderParser {
  // Returns false at the first declaration it cannot read, before any property is stored.
  // Preprocessor lines are not evaluated, so a uniform inside an #ifdef is listed whichever
  // keywords are enabled.
  static bool Parse(Shader& shader) {
    std::vector<ShaderProperty> found;
    for (const std::string* stage : {&shader._source.vertex, &shader._source.fragment}) {
      const std::vector<std::string> tokens = Tokens(StripComments(*stage));
      for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] != "uniform") continue;
        size_t j = i + 1;
        if (j < tokens.size() && (tokens[j] == "highp" || tokens[j] == "mediump" || tokens[j] == "lowp")) ++j;
        ShaderPropertyType type;
        if (j >= tokens.size() || !TypeOf(tokens[j], type)) {
          Log::Error("platform", "Shader '" + shader.Name() + "': cannot read the uniform declaration near '" +
                                     (j < tokens.size() ? tokens[j] : std::string("end")) + "'");
          return false;
        }
        ++j;
        // One or more declarators: name [ '[' N ']' ] { ',' ... } ';'
        while (j < tokens.size()) {
          ShaderProperty property;
          property.name = tokens[j++];
          property.type = type;
          if (j < tokens.size() && tokens[j] == "[") {
            int size = 0;
            const std::string& number = j + 1 < tokens.size() ? tokens[j + 1] : std::string();
            auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), size);
            // The whole token must be a decimal number of at least 1, followed by a closing
            // bracket: `4` passes, while `0`, `4u` or the name of a constant fails.
            if (error != std::errc() || end != number.data() + number.size() || size < 1 || j + 2 >= tokens.size() ||
                tokens[j + 2] != "]") {
              Log::Error("platform", "Shader '" + shader.Name() + "': the array size of '" + property.name +
                                         "' must be a number");
              return false;
            }
            property.arraySize = size;
            j += 3;
          }
          property.id = ShaderPropertyId(property.name);
          const bool seen = std::any_of(found.begin(), found.end(),
                                        [&](const ShaderProperty& p) { return p.name == property.name; });
          // Both stages may declare the same uniform; the first declaration gives the type and
          // array size, and the vertex stage is read first.
          if (!seen) found.push_back(std::move(property));
          if (j < tokens.size() && tokens[j] == ",") {
            // Further names share the type: `uniform vec4 _A, _B[2];` gives two Vector properties,
            // `_A` with array size 1 and `_B` with 2.
            ++j;
            continue;
          }
          break;
        }
        i = j;
      }
    }
    // Built-ins and the texture companions are set by the renderer, not by materials.
    auto isTexture = [&](std::string_view name) {
      return std::any_of(found.begin(), found.end(), [&](const ShaderProperty& p) {
        return p.type == ShaderPropertyType::Texture && p.name == name;
      });
    };
    // This has to wait until both stages are read: "Narrio/Unlit" declares `_MainTex_ST` in its
    // vertex stage but the sampler `_MainTex` in its fragment stage.
    for (const ShaderProperty& p : found) {
      if (p.name.rfind("narrio_", 0) == 0) continue;
      // Cutting the 3 characters of `_ST` off `_MainTex_ST` leaves `_MainTex`, a texture, so it is
      // skipped. A uniform that merely ends in `_ST`, with no such texture, stays a material
      // property.
      if (EndsWith(p.name, "_ST") && isTexture(std::string_view(p.name).substr(0, p.name.size() - 3))) continue;
      if (EndsWith(p.name, "_TexelSize") && isTexture(std::string_view(p.name).substr(0, p.name.size() - 10)))
        continue;
      shader._properties.push_back(p);
    }
    // Same order as `defaults`, since FindDefault uses an index found in one list to read the
    // other.
    for (const ShaderDefault& d : shader._source.defaults) shader._defaultIds.push_back(ShaderPropertyId(d.name));
    // Interned ids count up from 0, so -1 cannot clash with a real property.
    auto idOf = [](const std::string& name) { return name.empty() ? PropertyId(-1) : ShaderPropertyId(name); };
    shader._srcBlend = idOf(shader._source.srcBlendProperty);
    shader._dstBlend = idOf(shader._source.dstBlendProperty);
    shader._blendOp = idOf(shader._source.blendOpProperty);
    return true;
  }
};

// The source is moved into place first because the parser reads it from the shader. A constructor
// cannot return a result, so `_parsed` carries it to Register.
Shader::Shader(ShaderSource source) : _source(std::move(source)) { _parsed = ShaderParser::Parse(*this); }

const Shader* Shader::Register(ShaderSource source) {
  AddBuiltIns();
  Registry& registry = GetRegistry();
  if (source.name.empty()) {
    Log::Error("platform", "A shader needs a name");
    return nullptr;
  }
  // KeywordMask gives each keyword one bit of a uint32_t, so a 33rd would have no bit.
  if (source.keywords.size() > 32) {
    Log::Error("platform", "Shader '" + source.name + "' declares more than 32 keywords");
    return nullptr;
  }
  if (registry.shaders.count(source.name)) {
    Log::Error("platform", "Shader '" + source.name + "' is already registered");
    return nullptr;
  }
  auto shader = std::make_unique<Shader>(std::move(source));
  // The parser has already logged the reason. The shader is dropped here and its name stays free.
  if (!shader->_parsed) return nullptr;
  // Taken before the unique_ptr is moved into the table; the object itself does not move.
  const Shader* raw = shader.get();
  registry.shaders.emplace(raw->Name(), std::move(shader));
  return raw;
}

const Shader* Shader::Find(std::string_view name) {
  AddBuiltIns();
  Registry& registry = GetRegistry();
  auto it = registry.shaders.find(name);
  return it == registry.shaders.end() ? nullptr : it->second.get();
}

const ShaderProperty* Shader::FindProperty(PropertyId id) const {
  for (const ShaderProperty& p : _properties) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

const ShaderDefault* Shader::FindDefault(PropertyId id) const {
  for (size_t i = 0; i < _defaultIds.size(); ++i) {
    if (_defaultIds[i] == id) return &_source.defaults[i];
  }
  return nullptr;
}

// The bits follow the order in which the shader declares its keywords, not the order of `enabled`:
// with keywords A, B, C and enabled C, A the mask is 1 + 4 = 5.
uint32_t Shader::KeywordMask(std::span<const std::string> enabled) const {
  uint32_t mask = 0;
  for (size_t i = 0; i < _source.keywords.size(); ++i) {
    if (std::find(enabled.begin(), enabled.end(), _source.keywords[i]) != enabled.end()) mask |= 1u << i;
  }
  return mask;
}

}  // namespace platform
