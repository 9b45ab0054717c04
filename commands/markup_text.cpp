/*
 * Splits a tagged story text into runs and tags once, then renders any typing step from that node
 * list. Parse gives each node the count of visible units before it, and the render methods compare
 * that position with the requested count to decide what shows. Tags add nothing to the visible
 * length. The renders share one builder string, so each must clear it before appending.
 */
#include "commands/markup_text.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "platform/unicode.h"
#include "platform/out_of_memory.h"

namespace commands {
namespace {

constexpr std::u16string_view HiddenOpen = u"<color=#00000000>";
constexpr std::u16string_view HiddenClose = u"</color>";

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool IsSpaceInTag(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

}  // namespace

MarkupText::MarkupText(std::string_view source) : _source(source) { Parse(); }

MarkupText::~MarkupText() = default;

void MarkupText::Parse() {
  if (_source.empty()) return;
  try {
    const std::u16string text = platform::Utf8ToUtf16(_source);
    const size_t n = text.size();
    // The cursor is where text not yet stored in a node begins, while lastOpen moves past brackets
    // that turned out to be plain text. In "a < b" followed by an i tag, the first bracket is
    // rejected for its space, the cursor stays at 0, and the run becomes "a < b " up to the real
    // tag.
    size_t cursor = 0;
    size_t lastOpen = std::u16string::npos;  // last "<" examined
    auto addRun = [&](size_t from, size_t to) {
      Node run{Kind::Run, _visibleLength, text.substr(from, to - from)};
      _visibleLength += static_cast<int32_t>(run.text.size());
      _nodes.push_back(std::move(run));
    };
    while (cursor < n) {
      const size_t open = text.find(u'<', lastOpen == std::u16string::npos ? 0 : lastOpen + 1);
      const size_t close = open == std::u16string::npos ? open : text.find(u'>', open + 1);
      if (close == std::u16string::npos) {
        addRun(cursor, n);
        break;
      }
      lastOpen = open;
      if (std::any_of(text.begin() + static_cast<std::ptrdiff_t>(open) + 1,
                      text.begin() + static_cast<std::ptrdiff_t>(close), IsSpaceInTag))
        continue;  // ordinary text: the bracket joins the next run
      if (cursor < open) addRun(cursor, open);
      Node tag{Kind::Open, _visibleLength, text.substr(open, close - open + 1)};
      cursor = close + 1;
      if (tag.text.size() > 1 && tag.text[1] == u'/') {
        tag.kind = Kind::Close;
        // -1 marks a closing tag as unpaired. One that never finds a partner keeps it, and so is
        // written at every count from 1 up.
        tag.position = -1;
      } else {
        // Letters and digits after "<", never taking in the closing bracket.
        int32_t length = 0;
        for (size_t i = 1; i + 1 < tag.text.size() && u_isalnum(tag.text[i]); ++i) ++length;
        tag.nameLength = length;
      }
      _nodes.push_back(std::move(tag));
    }
    // Pair each opening tag, last to first, with the first later unpaired closing tag it matches.
    for (size_t i = _nodes.size(); i-- > 0;) {
      if (_nodes[i].kind != Kind::Open) continue;
      // Going backwards lets inner tags choose first: with two nested b tags, the inner one takes
      // the nearer closing tag and the outer one is left the next.
      for (size_t j = i + 1; j < _nodes.size(); ++j) {
        Node& candidate = _nodes[j];
        if (candidate.kind == Kind::Close && candidate.position < 0 && Matches(_nodes[i], candidate)) {
          candidate.position = _nodes[i].position;
          break;
        }
      }
    }
    _parsed = true;
  } catch (...) {
    // After any other failure there are no nodes: typed text falls back to the whole source from
    // count 1 on, and plain text is empty.
    platform::RethrowOutOfMemory();
    _nodes.clear();
    _parsed = false;
  }
}

// Compares over the longer of the two names, so b does not match a closing bold: 4 units are
// compared, not 1. The 3 taken off is the closing tag's brackets and slash. Attributes don't
// count, as the opening name ends at the first character that is no letter or digit.
bool MarkupText::Matches(const Node& open, const Node& close) const {
  const int64_t closeNameLength = static_cast<int64_t>(close.text.size()) - 3;
  const size_t length = static_cast<size_t>(std::max<int64_t>(open.nameLength, closeNameLength));
  std::u16string_view a = std::u16string_view(open.text).substr(1);
  std::u16string_view b = close.text.size() > 2 ? std::u16string_view(close.text).substr(2) : std::u16string_view();
  return a.substr(0, length) == b.substr(0, length);
}

// How many units of a run show at this count. A 3-unit run at position 3 shows 0 at count 2, 1 at
// count 4 and 3 at count 9.
size_t MarkupText::VisibleUnits(const Node& node, int32_t count) {
  const int64_t visible = std::clamp<int64_t>(static_cast<int64_t>(count) - node.position, 0,
                                              static_cast<int64_t>(node.text.size()));
  auto units = static_cast<size_t>(visible);
  // A character outside the basic plane shows whole or waits for the next count.
  if (units > 0 && units < node.text.size() && IsHighSurrogate(node.text[units - 1]) &&
      IsLowSurrogate(node.text[units]))
    --units;
  return units;
}

void MarkupText::AppendVisible(const Node& node, int32_t count) {
  if (node.kind != Kind::Run) {
    // A paired closing tag has its opening tag's position, so both pass this test or both fail it
    // and a pair is never written half.
    if (node.position < count) _builder += node.text;
    return;
  }
  _builder.append(node.text, 0, VisibleUnits(node, count));
}

// Starts exactly where AppendVisible stopped, so a surrogate pair held back there appears whole in
// the hidden part. Tags are left out, or they would act inside the transparent colour.
void MarkupText::AppendHidden(const Node& node, int32_t count) {
  if (node.kind != Kind::Run) return;
  const size_t visible = VisibleUnits(node, count);
  _builder.append(node.text, visible, node.text.size() - visible);
}

std::string MarkupText::GetPlainText() {
  if (_visibleLength <= 0 || !_parsed) return {};
  _builder.clear();
  for (const Node& node : _nodes) {
    if (node.kind == Kind::Run) AppendVisible(node, _visibleLength);
  }
  return platform::Utf16ToUtf8(_builder);
}

int32_t MarkupText::VisibleCodePoints(int32_t count) const {
  int32_t points = 0;
  for (const Node& node : _nodes) {
    if (node.kind != Kind::Run) continue;
    const size_t units = VisibleUnits(node, count);
    for (size_t i = 0; i < units; ++i) {
      // A low surrogate right after its high one belongs to a character already counted; a lone
      // surrogate counts as one.
      if (!(IsLowSurrogate(node.text[i]) && i > 0 && IsHighSurrogate(node.text[i - 1]))) ++points;
    }
  }
  return points;
}

std::string MarkupText::GetTypedText(int32_t count) {
  if (count < 1) return {};
  if (count >= _visibleLength || !_parsed) return _source;
  _builder.clear();
  for (const Node& node : _nodes) AppendVisible(node, count);
  _builder += HiddenOpen;
  for (const Node& node : _nodes) AppendHidden(node, count);
  _builder += HiddenClose;
  return platform::Utf16ToUtf8(_builder);
}

}  // namespace commands
