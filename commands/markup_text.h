#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

// A story text with inline rich-text tags, parsed once. Gives its plain text and the typewriter
// form: the first N visible characters with their tags, then the rest in a transparent colour
// tag so the layout does not move while typing. Any bracket group without white space is a tag;
// names are not interpreted. Lengths and counts are UTF-16 code units. Main thread only.
class MarkupText {
 public:
  explicit MarkupText(std::string_view source);
  MarkupText(const MarkupText&) = delete;
  MarkupText& operator=(const MarkupText&) = delete;
  ~MarkupText();

  const std::string& Source() const { return _source; }
  int32_t VisibleLength() const { return _visibleLength; }
  bool HasNodes() const { return _parsed; }

  std::string GetPlainText();
  std::string GetTypedText(int32_t count);
  // Code points among the first `count` visible units that GetTypedText(count) shows: a character
  // outside the basic plane counts once it shows whole.
  int32_t VisibleCodePoints(int32_t count) const;

 private:
  enum class Kind : uint8_t { Run, Open, Close };
  struct Node {
    Kind kind;
    int32_t position;      // visible characters before it; a closing tag takes its opening tag's
    std::u16string text;   // exact source text
    int32_t nameLength = 0;  // opening tags: letters and digits after "<"
  };

  void Parse();
  bool Matches(const Node& open, const Node& close) const;
  static size_t VisibleUnits(const Node& node, int32_t count);
  void AppendVisible(const Node& node, int32_t count);
  void AppendHidden(const Node& node, int32_t count);

  std::string _source;
  std::vector<Node> _nodes;
  bool _parsed = false;
  int32_t _visibleLength = 0;
  std::u16string _builder;  // reused by every render
};

}  // namespace commands
