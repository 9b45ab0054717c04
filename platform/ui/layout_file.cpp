/*
 * Builds trees of UI objects from JSON descriptions. A table maps kind names to the keys they
 * accept and to a function that adds the component; the check and the build both read it. Parse
 * runs the Checker over the whole description first, which is why the building code reads values
 * without testing their types. BuildNode then creates objects depth first, while links to other
 * nodes are queued and resolved once the tree stands. The first failure is kept, stops the build
 * and discards the tree; on success the root is switched on last.
 */
#include "platform/ui/layout_file.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/shader.h"
#include "platform/world.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/rounded_corners.h"
#include "platform/ui/touch_effect_raycaster.h"

namespace platform::ui {
namespace {

using nlohmann::json;

// Made on first use, so kinds can be registered before this file's other statics matter.
// std::less<> lets a string_view be looked up without making a string.
std::map<std::string, LayoutKind, std::less<>>& Kinds() {
  static std::map<std::string, LayoutKind, std::less<>> kinds;
  return kinds;
}

// AnchorOf casts an index in this list to TextAnchor, so the order here has to follow the
// enumerators.
constexpr const char* AnchorNames[] = {"upperLeft", "upperCenter", "upperRight", "middleLeft", "middleCenter",
                                       "middleRight", "lowerLeft", "lowerCenter", "lowerRight"};

TextAnchor AnchorOf(const json& value) {
  for (size_t i = 0; i < std::size(AnchorNames); ++i) {
    if (value.get<std::string>() == AnchorNames[i]) return static_cast<TextAnchor>(i);
  }
  // Reached for a name not in the list; the Checker has refused such names in a parsed file.
  return TextAnchor::UpperLeft;
}

// Accepts whole and fractional numbers from -limit to limit, both ends included.
bool FiniteNumber(const json& v, double limit) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && std::abs(d) <= limit;
}

bool IsColor(const json& v) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    // Lengths of "#RRGGBB" and "#RRGGBBAA", the two forms ColorOf can take apart.
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    for (size_t i = 1; i < s.size(); ++i) {
      // ColorOf hands these digits to std::stoul, which throws when it finds none. The cast
      // matters because isxdigit is undefined for negative char values.
      if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
  }
  if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
  for (const json& c : v) {
    // Components given as numbers are not held to 0..1; anything finite up to a million in size
    // passes.
    if (!FiniteNumber(c, 1e6)) return false;
  }
  return true;
}

bool IsVector(const json& v, size_t n) {
  if (!v.is_array() || v.size() != n) return false;
  for (const json& c : v) {
    if (!FiniteNumber(c, LayoutLimits::MaxExtent)) return false;
  }
  return true;
}

// Checks a whole description; the message names the file, the node path and the word.
class Checker {
 public:
  explicit Checker(std::string file) : _file(std::move(file)) {}

  // Checks one node and, by recursion, what lies under it. Depth starts at 1 for the root, and the
  // limit is tested before anything else so that deep nesting ends the recursion.
  bool Node(const json& node, const std::string& path, int depth) {
    if (depth > LayoutLimits::MaxDepth) return Fail(path, "nodes nest deeper than " + std::to_string(LayoutLimits::MaxDepth));
    // The count runs over the whole description, row templates included. Exactly MaxNodes nodes
    // pass; the next one fails.
    if (++_count > LayoutLimits::MaxNodes) return Fail(path, "more than " + std::to_string(LayoutLimits::MaxNodes) + " nodes");
    if (!node.is_object()) return Fail(path, "a node is not an object");
    std::string kindName = "node";
    if (auto it = node.find("kind"); it != node.end()) {
      if (!it->is_string()) return Fail(path, "\"kind\" is not text");
      kindName = it->get<std::string>();
    }
    // "node" stands for a plain object without a component and is never looked up in the table,
    // here or in BuildNode.
    const LayoutKind* kind = kindName == "node" ? nullptr : FindKind(kindName);
    if (kindName != "node" && !kind) return Fail(path, "unknown kind \"" + kindName + "\"");
    // The words common to nodes are matched before the kind's own, so a kind that declares a key
    // such as "rect" could receive it only through "components".
    for (const auto& [key, value] : node.items()) {
      if (key == "kind") continue;
      if (key == "name") {
        if (!value.is_string()) return Fail(path, "\"name\" is not text");
      } else if (key == "active") {
        if (!value.is_boolean()) return Fail(path, "\"active\" is not true or false");
      } else if (key == "layer") {
        if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > 31) {
          return Fail(path, "\"layer\" is not a layer number 0..31");
        }
      } else if (key == "rect") {
        if (!Rect(value, path)) return false;
      } else if (key == "components") {
        if (!value.is_array()) return Fail(path, "\"components\" is not a list");
        for (const json& component : value) {
          // The order of these tests matters: indexing a constant JSON object with a missing key
          // is undefined, so contains has to come before the lookup.
          if (!component.is_object() || !component.contains("kind") || !component["kind"].is_string()) {
            return Fail(path, "a component without a \"kind\"");
          }
          const std::string name = component["kind"].get<std::string>();
          const LayoutKind* other = FindKind(name);
          if (!other) return Fail(path, "unknown kind \"" + name + "\"");
          for (const auto& [k, v] : component.items()) {
            // A listed component accepts just its kind's keys, not the node words such as "rect"
            // or "children". The kind is added to the path, so a message reads "Panel/Title
            // (label)".
            if (k != "kind" && !Key(*other, k, v, path + " (" + name + ")", depth)) return false;
          }
        }
      } else if (key == "children") {
        if (!value.is_array()) return Fail(path, "\"children\" is not a list");
        size_t index = 0;
        for (const json& child : value) {
          // The child has not been checked yet, so its type is tested before its name is read. The
          // third child without a usable name is called "[2]" in messages.
          std::string name = child.is_object() && child.contains("name") && child["name"].is_string()
                                 ? child["name"].get<std::string>()
                                 : "[" + std::to_string(index) + "]";
          if (!Node(child, path + "/" + name, depth + 1)) return false;
          ++index;
        }
      } else if (!kind || !Key(*kind, key, value, path, depth)) {
        if (!_error.empty()) return false;
        return Fail(path, "unknown key \"" + key + "\"");
      }
    }
    return true;
  }

  const std::string& Error() const { return _error; }

 private:
  // Keeps the first message, the one closest to the cause, while the callers further out pass the
  // failure up. Returning false lets a check end with "return Fail(...)".
  bool Fail(const std::string& path, const std::string& what) {
    if (_error.empty()) _error = _file + ": node " + path + ": " + what;
    return false;
  }

  // Each key is optional and an unknown one is an error, so a misspelt word does not pass
  // unnoticed.
  bool Rect(const json& rect, const std::string& path) {
    if (!rect.is_object()) return Fail(path, "\"rect\" is not an object");
    for (const auto& [key, value] : rect.items()) {
      if (key == "anchorMin" || key == "anchorMax" || key == "pivot" || key == "position" || key == "size") {
        if (!IsVector(value, 2)) return Fail(path, "rect \"" + key + "\" is not two numbers within ±16384");
      } else if (key == "rotation") {
        if (!FiniteNumber(value, 1e6)) return Fail(path, "rect \"rotation\" is not a number");
      } else {
        return Fail(path, "unknown key \"rect." + key + "\"");
      }
    }
    return true;
  }

  // Finds the key among those the kind declares and tests the value by the declared type. What
  // passes here is later read by the kind's apply function without another test, so loosening a
  // case means looking at the code that reads it.
  bool Key(const LayoutKind& kind, const std::string& key, const json& value, const std::string& path, int depth) {
    const LayoutKey* declared = nullptr;
    for (const LayoutKey& k : kind.keys) {
      if (k.name == key) declared = &k;
    }
    if (!declared) return Fail(path, "unknown key \"" + key + "\"");
    const std::string where = "\"" + key + "\" ";
    switch (declared->type) {
      case LayoutValue::Bool:
        if (!value.is_boolean()) return Fail(path, where + "is not true or false");
        break;
      case LayoutValue::Number:
        if (!FiniteNumber(value, 1e9)) return Fail(path, where + "is not a number");
        break;
      case LayoutValue::Int:
        // A number written with a fraction, even 3.0, is stored as floating point by the parser
        // and refused. The bound of 1e9 keeps later casts to a 32-bit int in range.
        if (!value.is_number_integer() || value.get<double>() > 1e9 || value.get<double>() < -1e9) {
          return Fail(path, where + "is not a whole number");
        }
        break;
      case LayoutValue::Extent:
        if (!FiniteNumber(value, LayoutLimits::MaxExtent)) return Fail(path, where + "is not a number within ±16384");
        break;
      case LayoutValue::FontSize:
        // Spelled out because the range starts at 1 and is not symmetric, unlike what FiniteNumber
        // tests.
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 1.0 ||
            value.get<double>() > TextLimits::MaxFontSize) {
          return Fail(path, where + "is not a font size 1.." + std::to_string(TextLimits::MaxFontSize));
        }
        break;
      case LayoutValue::Text:
      case LayoutValue::Path:
        if (!value.is_string()) return Fail(path, where + "is not text");
        // An empty list of choices means that any text will do.
        if (!declared->choices.empty() &&
            std::find(declared->choices.begin(), declared->choices.end(), value.get<std::string>()) == declared->choices.end()) {
          return Fail(path, where + "has the unknown value \"" + value.get<std::string>() + "\"");
        }
        break;
      case LayoutValue::Color:
        if (!IsColor(value)) return Fail(path, where + "is not a colour (\"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b, a])");
        break;
      case LayoutValue::Vec2:
        if (!IsVector(value, 2)) return Fail(path, where + "is not two numbers within ±16384");
        break;
      case LayoutValue::Vec4:
        if (!IsVector(value, 4)) return Fail(path, where + "is not four numbers within ±16384");
        break;
      case LayoutValue::TextList:
        if (!value.is_array()) return Fail(path, where + "is not a list");
        for (const json& item : value) {
          if (!item.is_string()) return Fail(path, where + "holds something that is not text");
        }
        break;
      // A nested description, such as a list's row, obeys the same rules as a child and counts
      // towards the same depth and node limits. Its path looks like "List/(row)".
      case LayoutValue::Node: return Node(value, path + "/(" + key + ")", depth + 1);
      case LayoutValue::Anchor: {
        bool known = false;
        if (value.is_string()) {
          // The type is tested first, since reading text from a value of another type would throw.
          for (const char* name : AnchorNames) known = known || value.get<std::string>() == name;
        }
        if (!known) return Fail(path, where + "is not an alignment (upperLeft .. lowerRight)");
        break;
      }
    }
    return true;
  }

  std::string _file;
  std::string _error;
  // Shared by the whole recursion, so one Checker serves one description.
  size_t _count = 0;
};

// Follows a key that names another node and returns the wanted component there. A missing key
// gives null without an error; a path that leads nowhere, or a node without the component, also
// records a failure. Paths start at `from`. Nodes may be named before they are built, so the
// callers run this from queued steps.
template <class T>
T* Find(LayoutBuild& build, GameObject& from, const json& node, const char* key, const char* what) {
  auto it = node.find(key);
  if (it == node.end()) return nullptr;
  GameObject* target = build.Resolve(from, it->get<std::string>());
  if (!target) {
    build.Fail("\"" + std::string(key) + "\" names no node \"" + it->get<std::string>() + "\"");
    return nullptr;
  }
  T* component = target->GetComponent<T>();
  if (!component) build.Fail("\"" + std::string(key) + "\": \"" + it->get<std::string>() + "\" has no " + what);
  return component;
}

// Keys that are absent leave the graphic's own defaults in place.
void ApplyGraphic(Graphic& graphic, const json& node) {
  if (node.contains("color")) graphic.SetColor(LayoutBuild::ColorOf(node["color"]));
  if (node.contains("raycastTarget")) graphic.SetRaycastTarget(node["raycastTarget"].get<bool>());
}

void ApplySelectable(Selectable& selectable, GameObject& object, const json& node, LayoutBuild& build) {
  if (node.contains("interactable")) selectable.SetInteractable(node["interactable"].get<bool>());
  if (node.contains("normalColor")) selectable.normalColor = LayoutBuild::ColorOf(node["normalColor"]);
  if (node.contains("pressedColor")) selectable.pressedColor = LayoutBuild::ColorOf(node["pressedColor"]);
  if (node.contains("disabledColor")) selectable.disabledColor = LayoutBuild::ColorOf(node["disabledColor"]);
  // The queued step runs after the rest of the tree is built, so it holds handles, which give null
  // if the object has gone by then. The JSON node is captured by value; the build is captured by
  // reference and outlives its queue.
  Handle<Selectable> self(&selectable);
  Handle<GameObject> owner(&object);
  build.Later([&build, self, owner, node] {
    Selectable* s = self.Get();
    GameObject* o = owner.Get();
    if (!s || !o) return;
    // Without "target" the graphic on the same object is used. It is looked up late because a
    // graphic listed under "components" is added after the node's own kind.
    Graphic* target = node.contains("target") ? Find<Graphic>(build, *o, node, "target", "graphic")
                                              : o->GetComponent<Graphic>();
    if (target) s->SetTargetGraphic(target);
  });
}

// These lists and the functions that read them belong together: a key declared but not read would
// pass the check and have no effect, and one read but not declared would be refused as unknown.
const std::vector<LayoutKey> GraphicKeys = {{"color", LayoutValue::Color, {}}, {"raycastTarget", LayoutValue::Bool, {}}};
const std::vector<LayoutKey> SelectableKeys = {{"interactable", LayoutValue::Bool, {}},
                                               {"target", LayoutValue::Path, {}},
                                               {"normalColor", LayoutValue::Color, {}},
                                               {"pressedColor", LayoutValue::Color, {}},
                                               {"disabledColor", LayoutValue::Color, {}}};

// Joins key groups in order, for example the selectable keys followed by a slider's own.
std::vector<LayoutKey> Keys(std::initializer_list<std::vector<LayoutKey>> groups) {
  std::vector<LayoutKey> out;
  for (const auto& group : groups) out.insert(out.end(), group.begin(), group.end());
  return out;
}

// Fills the table once, at the first RegisterKind or FindKind. Each apply function follows one
// pattern: add the component, set plain values at once, and queue whatever refers to other nodes
// or depends on components added later.
void RegisterBuiltIns() {
  static bool done = false;
  if (done) return;
  done = true;
  auto& kinds = Kinds();
  auto add = [&](const char* name, std::vector<LayoutKey> keys, auto apply) {
    // An entry that exists already is left alone.
    if (!kinds.contains(name)) kinds.emplace(name, LayoutKind{std::move(keys), apply});
  };
  add("canvas",
      {{"sortingOrder", LayoutValue::Int, {}},
       {"scaleMode", LayoutValue::Text, {"constantPixelSize", "scaleWithScreenSize", "constantPhysicalSize"}},
       {"scaleFactor", LayoutValue::Number, {}},
       {"referenceResolution", LayoutValue::Vec2, {}},
       {"match", LayoutValue::Number, {}},
       {"planeDistance", LayoutValue::Number, {}},
       {"raycaster", LayoutValue::Bool, {}}},
      [](GameObject& object, const json& node, LayoutBuild& build) {
        auto* canvas = object.AddComponent<Canvas>();
        canvas->SetSortingOrder(LayoutBuild::Get(node, "sortingOrder", 0));
        const std::string mode = LayoutBuild::Get<std::string>(node, "scaleMode", "constantPixelSize");
        // The Checker admits just the three declared names, so the last branch stands for
        // "constantPixelSize", which is also the default.
        canvas->SetScaleMode(mode == "scaleWithScreenSize"    ? CanvasScaleMode::ScaleWithScreenSize
                             : mode == "constantPhysicalSize" ? CanvasScaleMode::ConstantPhysicalSize
                                                              : CanvasScaleMode::ConstantPixelSize);
        canvas->SetScaleFactor(LayoutBuild::Get(node, "scaleFactor", 1.0f));
        if (node.contains("referenceResolution")) {
          canvas->SetReferenceResolution(LayoutBuild::Vec2Of(node["referenceResolution"]));
        }
        canvas->SetMatchWidthOrHeight(LayoutBuild::Get(node, "match", 0.0f));
        canvas->SetPlaneDistance(LayoutBuild::Get(node, "planeDistance", 1.0f));
        if (LayoutBuild::Get(node, "raycaster", true)) {
          Handle<GameObject> owner(&object);
          // Queued so that the node's "components" are in place first: if one of them has supplied
          // a raycaster, no second one is added.
          build.Later([owner] {
            if (GameObject* o = owner.Get(); o && !o->GetComponent<GraphicRaycaster>()) o->AddComponent<GraphicRaycaster>();
          });
        }
      });
  add("image",
      Keys({GraphicKeys, {{"sprite", LayoutValue::Text, {}}, {"preserveAspect", LayoutValue::Bool, {}}}}),
      [](GameObject& object, const json& node, LayoutBuild& build) {
        auto* image = object.AddComponent<Image>();
        ApplyGraphic(*image, node);
        // A sprite that cannot be found leaves the image without one, but the failure is recorded
        // and the whole tree is dropped.
        if (node.contains("sprite")) image->SetSprite(build.FindSprite(node["sprite"].get<std::string>()));
        image->SetPreserveAspect(LayoutBuild::Get(node, "preserveAspect", false));
      });
  add("rawImage", Keys({GraphicKeys, {{"texture", LayoutValue::Text, {}}, {"uvRect", LayoutValue::Vec4, {}}}}),
      [](GameObject& object, const json& node, LayoutBuild& build) {
        auto* image = object.AddComponent<RawImage>();
        ApplyGraphic(*image, node);
        if (node.contains("texture")) {
          // Takes just the sprite's texture. The sprite's own area in it is not carried over;
          // "uvRect" picks the part to show.
          if (auto sprite = build.FindSprite(node["texture"].get<std::string>())) image->SetTexture(sprite->texture.Get());
        }
        if (node.contains("uvRect")) {
          const auto& r = node["uvRect"];
          image->SetUvRect({r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()});
        }
      });
  add("label",
      Keys({GraphicKeys,
            {{"text", LayoutValue::Text, {}},
             {"font", LayoutValue::Text, {}},
             {"fontSize", LayoutValue::FontSize, {}},
             {"alignment", LayoutValue::Anchor, {}},
             {"wrap", LayoutValue::Bool, {}},
             {"lineSpacing", LayoutValue::Number, {}},
             {"richText", LayoutValue::Bool, {}},
             {"bold", LayoutValue::Bool, {}},
             {"italic", LayoutValue::Bool, {}},
             {"bestFit", LayoutValue::Bool, {}},
             {"minSize", LayoutValue::FontSize, {}},
             {"maxSize", LayoutValue::FontSize, {}}}}),
      [](GameObject& object, const json& node, LayoutBuild& build) {
        auto* label = object.AddComponent<Label>();
        ApplyGraphic(*label, node);
        if (node.contains("font")) {
          std::string error;
          const std::string family = node["font"].get<std::string>();
          // Stricter than Label itself, which would log and fall back to the default family: in a
          // layout file an unknown family fails the build.
          if (!FontLibrary::Instance().HasFamily(family)) {
            build.Fail("\"font\": no font family \"" + family + "\"");
            return;
          }
          label->SetFont(family);
        }
        label->SetFontSize(LayoutBuild::Get(node, "fontSize", 14.0f));
        if (node.contains("alignment")) label->SetAlignment(AnchorOf(node["alignment"]));
        label->SetWrap(LayoutBuild::Get(node, "wrap", true));
        label->SetLineSpacing(LayoutBuild::Get(node, "lineSpacing", 1.0f));
        label->SetRichText(LayoutBuild::Get(node, "richText", true));
        label->SetBold(LayoutBuild::Get(node, "bold", false));
        label->SetItalic(LayoutBuild::Get(node, "italic", false));
        // "minSize" and "maxSize" are read only when best fit is on; otherwise the label keeps its
        // own range.
        if (LayoutBuild::Get(node, "bestFit", false)) {
          label->SetBestFit(true, LayoutBuild::Get(node, "minSize", 10), LayoutBuild::Get(node, "maxSize", 40));
        }
        label->SetText(LayoutBuild::Get<std::string>(node, "text", ""));
      });
  add("button", SelectableKeys, [](GameObject& object, const json& node, LayoutBuild& build) {
    ApplySelectable(*object.AddComponent<Button>(), object, node, build);
  });
  add("toggle",
      Keys({SelectableKeys,
            {{"isOn", LayoutValue::Bool, {}}, {"group", LayoutValue::Path, {}}, {"check", LayoutValue::Path, {}}}}),
      [](GameObject& object, const json& node, LayoutBuild& build) {
        auto* toggle = object.AddComponent<Toggle>();
        ApplySelectable(*toggle, object, node, build);
        Handle<Toggle> self(toggle);
        Handle<GameObject> owner(&object);
        // The check graphic is linked before the state is set, and the group is joined last, when
        // the toggle already has its state.
        build.Later([&build, self, owner, node] {
          Toggle* t = self.Get();
          if (!t || !owner.Get()) return;
          // If Find fails, null is passed on here, which does not matter: the failure it recorded
          // discards the tree after this step.
          if (node.contains("check")) t->SetCheckGraphic(Find<Graphic>(build, *owner.Get(), node, "check", "graphic"));
          t->SetIsOnWithoutNotify(LayoutBuild::Get(node, "isOn", false));
          if (node.contains("group")) t->SetGroup(Find<ToggleGroup>(build, *owner.Get(), node, "group", "toggle group"));
        });
      });
  add("toggleGroup", {{"allowSwitchOff", LayoutValue::Bool, {}}},
      [](GameObject& object, const json& node, LayoutBuild&) {
        object.AddComponent<ToggleGroup>()->allowSwitchOff = LayoutBuild::Get(node, "allowSwitchOff", false);
      });
  add("slider",
      Keys({SelectableKeys,
            {{"min", LayoutValue::Number, {}},
             {"max", LayoutValue::Number, {}},
             {"value", LayoutValue::Number, {}},
             {"wholeNumbers", LayoutValue::Bool, {}},
             {"fill", LayoutValue::Path, {}},
             {"handle", LayoutValue::Path, {}}}}),
      [](GameObject& object, const json& node, LayoutBuild& build) {
        auto* slider = object.AddComponent<Slider>();
        ApplySelectable(*slider, object, node, build);
        // Range and whole-number rule are in place before the value, so the value is set against
        // the final limits.
        slider->SetRange(LayoutBuild::Get(node, "min", 0.0f), LayoutBuild::Get(node, "max", 1.0f));
        slider->wholeNumbers = LayoutBuild::Get(node, "wholeNumbers", false);
        slider->SetValueWithoutNotify(LayoutBuild::Get(node, "value", 0.0f));
        Handle<Slider> self(slider);
        Handle<GameObject> owner(&object);
        build.Later([&build, self, owner, node] {
          if (!self.Get() || !owner.Get()) return;
          // Fill and handle are rectangles of other nodes, often children that do not exist yet
          // while the slider is being added, hence the queue.
          if (node.contains("fill")) self->SetFillRect(Find<RectTransform>(build, *owner.Get(), node, "fill", "rectangle"));
          if (node.contains("handle")) {
            self->SetHandleRect(Find<RectTransform>(build, *owner.Get(), node, "handle", "rectangle"));
          }
        });
      });
  add("scrollbar",
      Keys({SelectableKeys,
            {{"value", LayoutValue::Number, {}}, {"size", LayoutValue::Number, {}}, {"handle", LayoutValue::Path, {}}}}),
      [](GameObject& object, const json& node, LayoutBuild& build) {
        auto* bar = object.AddComponent<Scrollbar>();
        ApplySelectable(*bar, object, node, build);
        // The defaults differ from the slider's: a bar without keys has size 0.2 and value 1.
        bar->SetSize(LayoutBuild::Get(node, "size", 0.2f));
        bar->SetValueWithoutNotify(LayoutBuild::Get(node, "value", 1.0f));
        Handle<Scrollbar> self(bar);
        Handle<GameObject> owner(&object);
        build.Later([&build, self, owner, node] {
          if (self.Get() && owner.Get() && node.contains("handle")) {
            self->SetHandleRect(Find<RectTransform>(build, *owner.Get(), node, "handle", "rectangle"));
          }
        });
      });
  add("scrollView",
      {{"content", LayoutValue::Path, {}},
       {"viewport", LayoutValue::Path, {}},
       {"vertical", LayoutValue::Bool, {}},
       {"horizontal", LayoutValue::Bool, {}},
       {"sensitivity", LayoutValue::Number, {}},
       {"scrollbar", LayoutValue::Path, {}}},
      [](GameObject& object, const json& node, LayoutBuild& build) {
        auto* view = object.AddComponent<ScrollView>();
        view->vertical = LayoutBuild::Get(node, "vertical", true);
        view->horizontal = LayoutBuild::Get(node, "horizontal", false);
        view->scrollSensitivity = LayoutBuild::Get(node, "sensitivity", 30.0f);
        Handle<ScrollView> self(view);
        Handle<GameObject> owner(&object);
        build.Later([&build, self, owner, node] {
          if (!self.Get() || !owner.Get()) return;
          GameObject& o = *owner.Get();
          // Links are made in the order viewport, content, scrollbar, and an absent key skips its
          // setter.
          if (node.contains("viewport")) self->SetViewport(Find<RectTransform>(build, o, node, "viewport", "rectangle"));
          if (node.contains("content")) self->SetContent(Find<RectTransform>(build, o, node, "content", "rectangle"));
          if (node.contains("scrollbar")) {
            self->SetVerticalScrollbar(Find<Scrollbar>(build, o, node, "scrollbar", "scrollbar"));
          }
        });
      });
  add("list",
      {{"scrollView", LayoutValue::Path, {}},
       {"rowHeight", LayoutValue::Extent, {}},
       {"spacing", LayoutValue::Extent, {}},
       {"count", LayoutValue::Int, {}},
       {"row", LayoutValue::Node, {}}},
      [](GameObject& object, const json& node, LayoutBuild& build) {
        auto* list = object.AddComponent<RecyclingList>();
        list->rowHeight = LayoutBuild::Get(node, "rowHeight", 40.0f);
        list->spacing = LayoutBuild::Get(node, "spacing", 0.0f);
        if (node.contains("row")) {
          // The row description and the sprite source are copied into the factory, because the
          // list keeps it and may call it after this build has ended.
          const SpriteSource sprites = build.Sprites();
          const json row = node["row"];
          list->SetRowFactory([row, sprites](GameObject& content) -> GameObject* {
            std::string error;
            // Each row is a build of its own, with its own root and queue, so paths in a row that
            // start with "/" begin at that row. The row is forced active whatever its "active"
            // says.
            GameObject* made = LayoutFile::InstantiateDescription(row, "list row", "(row)", content.GetWorld(),
                                                                  &content, sprites, true, error);
            // By now there is no caller to hand the error to, so it is logged and the list
            // receives null.
            if (!made) Log::Error("ui", error);
            return made;
          });
        }
        Handle<RecyclingList> self(list);
        Handle<GameObject> owner(&object);
        build.Later([&build, self, owner, node] {
          if (!self.Get() || !owner.Get()) return;
          // Without the key, the scroll view on the list's own object is taken; there may be none,
          // and then null is passed.
          ScrollView* view = node.contains("scrollView")
                                 ? Find<ScrollView>(build, *owner.Get(), node, "scrollView", "scroll view")
                                 : owner->GetComponent<ScrollView>();
          // The view is set before the count, so the list knows where its rows belong when it
          // learns how many there are.
          self->SetScrollView(view);
          self->SetCount(static_cast<int>(LayoutBuild::Get<int64_t>(node, "count", 0)));
        });
      });
  add("input",
      Keys({SelectableKeys,
            {{"text", LayoutValue::Text, {}},
             {"label", LayoutValue::Path, {}},
             {"placeholder", LayoutValue::Path, {}},
             {"limit", LayoutValue::Int, {}},
             {"validator", LayoutValue::Text, {"none", "letterOrDigit", "digits"}}}}),
      [](GameObject& object, const json& node, LayoutBuild& build) {
        auto* input = object.AddComponent<TextInput>();
        ApplySelectable(*input, object, node, build);
        // Negative limits become 0.
        input->characterLimit = static_cast<int>(std::max<int64_t>(0, LayoutBuild::Get<int64_t>(node, "limit", 0)));
        const std::string validator = LayoutBuild::Get<std::string>(node, "validator", "none");
        // "none" matches neither line and leaves the component's validator as it was.
        if (validator == "letterOrDigit") input->validator = TextInput::LetterOrDigit;
        if (validator == "digits") input->validator = TextInput::Digits;
        Handle<TextInput> self(input);
        Handle<GameObject> owner(&object);
        build.Later([&build, self, owner, node] {
          if (!self.Get() || !owner.Get()) return;
          if (node.contains("label")) self->SetTextLabel(Find<Label>(build, *owner.Get(), node, "label", "label"));
          if (node.contains("placeholder")) {
            self->SetPlaceholder(Find<Graphic>(build, *owner.Get(), node, "placeholder", "graphic"));
          }
          // Comes last, when the label and the placeholder that depend on the text are linked.
          self->SetTextWithoutNotify(LayoutBuild::Get<std::string>(node, "text", ""));
        });
      });
  add("dropdown",
      Keys({SelectableKeys,
            {{"caption", LayoutValue::Path, {}}, {"options", LayoutValue::TextList, {}}, {"value", LayoutValue::Int, {}}}}),
      [](GameObject& object, const json& node, LayoutBuild& build) {
        auto* dropdown = object.AddComponent<Dropdown>();
        ApplySelectable(*dropdown, object, node, build);
        // Options are added before the value, which is an index into them.
        if (node.contains("options")) dropdown->AddOptions(node["options"].get<std::vector<std::string>>());
        dropdown->SetValueWithoutNotify(static_cast<int>(LayoutBuild::Get<int64_t>(node, "value", 0)));
        Handle<Dropdown> self(dropdown);
        Handle<GameObject> owner(&object);
        build.Later([&build, self, owner, node] {
          if (self.Get() && owner.Get() && node.contains("caption")) {
            self->SetCaption(Find<Label>(build, *owner.Get(), node, "caption", "label"));
          }
        });
      });
  const std::vector<LayoutKey> stackKeys = {{"padding", LayoutValue::Vec4, {}},
                                            {"spacing", LayoutValue::Extent, {}},
                                            {"childAlignment", LayoutValue::Anchor, {}},
                                            {"controlWidth", LayoutValue::Bool, {}},
                                            {"controlHeight", LayoutValue::Bool, {}},
                                            {"expandWidth", LayoutValue::Bool, {}},
                                            {"expandHeight", LayoutValue::Bool, {}}};
  // Shared by the vertical and the horizontal stack, which differ just in the component they add.
  // Both apply functions keep a copy of it, since they live on in the table after this function
  // returns.
  auto stack = [](StackLayout& s, const json& node) {
    if (node.contains("padding")) {
      const auto& p = node["padding"];
      s.padding = {p[0].get<float>(), p[1].get<float>(), p[2].get<float>(), p[3].get<float>()};
    }
    s.spacing = LayoutBuild::Get(node, "spacing", 0.0f);
    if (node.contains("childAlignment")) s.childAlignment = AnchorOf(node["childAlignment"]);
    s.controlChildWidth = LayoutBuild::Get(node, "controlWidth", false);
    s.controlChildHeight = LayoutBuild::Get(node, "controlHeight", false);
    s.forceExpandWidth = LayoutBuild::Get(node, "expandWidth", false);
    s.forceExpandHeight = LayoutBuild::Get(node, "expandHeight", false);
  };
  add("vstack", stackKeys,
      [stack](GameObject& object, const json& node, LayoutBuild&) { stack(*object.AddComponent<VerticalStack>(), node); });
  add("hstack", stackKeys,
      [stack](GameObject& object, const json& node, LayoutBuild&) { stack(*object.AddComponent<HorizontalStack>(), node); });
  add("fit", {{"width", LayoutValue::Bool, {}}, {"height", LayoutValue::Bool, {}}},
      [](GameObject& object, const json& node, LayoutBuild&) {
        auto* fit = object.AddComponent<FitToContent>();
        fit->fitWidth = LayoutBuild::Get(node, "width", false);
        fit->fitHeight = LayoutBuild::Get(node, "height", false);
      });
  add("layoutElement",
      {{"preferredWidth", LayoutValue::Extent, {}},
       {"preferredHeight", LayoutValue::Extent, {}},
       {"ignoreLayout", LayoutValue::Bool, {}}},
      [](GameObject& object, const json& node, LayoutBuild&) {
        auto* element = object.AddComponent<LayoutElement>();
        element->preferredWidth = LayoutBuild::Get(node, "preferredWidth", -1.0f);
        element->preferredHeight = LayoutBuild::Get(node, "preferredHeight", -1.0f);
        element->ignoreLayout = LayoutBuild::Get(node, "ignoreLayout", false);
      });
  add("mask", {}, [](GameObject& object, const json&, LayoutBuild&) { object.AddComponent<RectMask>(); });
  add("roundedCorners", {{"radius", LayoutValue::Extent, {}}, {"shader", LayoutValue::Text, {}}},
      [](GameObject& object, const json& node, LayoutBuild& build) {
        const Shader* shader = nullptr;
        if (node.contains("shader")) {
          // Shader::Find knows the UI shaders by name only once they are registered, so this has
          // to precede the lookup.
          UiShaders::RegisterAll();
          shader = Shader::Find(node["shader"].get<std::string>());
          if (!shader) {
            build.Fail("\"shader\": no shader \"" + node["shader"].get<std::string>() + "\"");
            // Leaves before the component is added; the recorded failure then discards the tree.
            return;
          }
        }
        auto* corners = object.AddComponent<RoundedCorners>();
        corners->SetRadius(LayoutBuild::Get(node, "radius", 0.0f));
        // Null when the key is absent, so the component is told explicitly that no shader was
        // named.
        corners->SetShader(shader);
      });
  add("touchEffectRaycaster",
      {{"enabled", LayoutValue::Bool, {}},
       {"color", LayoutValue::Color, {}},
       {"startRadius", LayoutValue::Extent, {}},
       {"endRadius", LayoutValue::Extent, {}},
       {"thickness", LayoutValue::Extent, {}},
       {"duration", LayoutValue::Number, {}}},
      [](GameObject& object, const json& node, LayoutBuild&) {
        auto* raycaster = object.AddComponent<TouchEffectRaycaster>();
        raycaster->SetEffectEnabled(LayoutBuild::Get(node, "enabled", true));
        TouchEffect& effect = raycaster->touchEffect;
        if (node.contains("color")) effect.color = LayoutBuild::ColorOf(node["color"]);
        // The effect's present values serve as defaults, so a description needs to give only what
        // it changes.
        effect.startRadius = LayoutBuild::Get(node, "startRadius", effect.startRadius);
        effect.endRadius = LayoutBuild::Get(node, "endRadius", effect.endRadius);
        effect.thickness = LayoutBuild::Get(node, "thickness", effect.thickness);
        // A negative duration becomes 0.
        effect.duration = std::max(0.0f, LayoutBuild::Get(node, "duration", effect.duration));
      });
}

}  // namespace

// Replaces an entry of the same name, built-in ones included. The entry is assigned in place, so a
// pointer FindKind gave out earlier sees the new contents.
void RegisterKind(std::string name, LayoutKind kind) {
  RegisterBuiltIns();
  Kinds()[std::move(name)] = std::move(kind);
}

// Returns null for an unknown name. The pointer stays valid as the table grows, because a std::map
// does not move its entries and nothing here removes any.
const LayoutKind* FindKind(std::string_view name) {
  RegisterBuiltIns();
  auto it = Kinds().find(name);
  return it == Kinds().end() ? nullptr : &it->second;
}

// The first failure wins; BuildNode and the queue stop soon after it, and its text becomes the
// error the caller gets.
void LayoutBuild::Fail(const std::string& message) {
  if (_error.empty()) _error = _file + ": node " + _path + ": " + message;
}

// Walks a path from a node: a leading "/" starts at the root of this build, ".." goes up, "." and
// empty parts stay, and any other part enters a child. From Panel/Row, "../Title" goes to Panel
// and then to its child Title. An empty path gives the starting node, and a step that leads
// nowhere gives null.
GameObject* LayoutBuild::Resolve(GameObject& from, std::string_view path) {
  GameObject* at = &from;
  if (!path.empty() && path.front() == '/') {
    at = _root;
    path.remove_prefix(1);
  }
  while (at && !path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (part == "..") {
      // Nothing stops this at the root of the build, so ".." can climb into the parent the tree is
      // attached to.
      at = at->Parent();
    } else if (!part.empty() && part != ".") {
      at = at->FindChild(part);
    }
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

std::optional<Sprite> LayoutBuild::FindSprite(std::string_view name) {
  // Building without a sprite source is allowed as long as the description names no sprite.
  if (!_sprites) {
    Fail("sprite \"" + std::string(name) + "\": no sprite source");
    return std::nullopt;
  }
  std::string error;
  std::optional<platform::Sprite> sprite = _sprites(name, error);
  if (!sprite) Fail("missing sprite \"" + std::string(name) + "\"" + (error.empty() ? "" : ": " + error));
  return sprite;
}

Color LayoutBuild::ColorOf(const json& value) {
  if (value.is_string()) {
    const std::string s = value.get<std::string>();
    uint32_t v = static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
    // Six digits lack alpha, so they move up a byte and get FF: "#FF8000" becomes FF8000FF, which
    // reads as 1, 0.502, 0 and 1. Expects text that IsColor has accepted.
    if (s.size() == 7) v = (v << 8) | 0xFF;
    return {static_cast<float>((v >> 24) & 0xFF) / 255.0f, static_cast<float>((v >> 16) & 0xFF) / 255.0f,
            static_cast<float>((v >> 8) & 0xFF) / 255.0f, static_cast<float>(v & 0xFF) / 255.0f};
  }
  // Three numbers give an opaque colour.
  return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>(),
          value.size() > 3 ? value[3].get<float>() : 1.0f};
}

glm::vec2 LayoutBuild::Vec2Of(const json& value) { return {value[0].get<float>(), value[1].get<float>()}; }

// Creates the object, then applies in order the rectangle, the node's kind, the listed components
// and the children. The first object made becomes the root; recursive calls pass false for
// forceActive, so descendants follow their own "active".
GameObject* LayoutBuild::BuildNode(const json& node, GameObject* parent, bool forceActive) {
  const std::string name = Get<std::string>(node, "name", "Node");
  const std::string outerPath = _path;
  // Extended for messages and put back at the end, so that siblings do not pile up in the path.
  _path = outerPath.empty() ? name : outerPath + "/" + name;
  GameObject* object = _world->CreateObject(name, parent);
  if (!_root) {
    _root = object;
    // Built inactive: nothing wakes until the whole tree stands.
    object->SetActive(false);
  } else if (!forceActive) {
    object->SetActive(Get(node, "active", true));
  }
  if (node.contains("layer")) object->SetLayer(node["layer"].get<int>());
  RectTransform* rect = RectOf(*object);
  if (auto it = node.find("rect"); it != node.end()) {
    const json& r = *it;
    if (r.contains("pivot")) rect->SetPivot(Vec2Of(r["pivot"]));
    // SetAnchors takes both corners at once, so a corner the description omits is filled with the
    // value the rectangle already has.
    rect->SetAnchors(r.contains("anchorMin") ? Vec2Of(r["anchorMin"]) : rect->AnchorMin(),
                     r.contains("anchorMax") ? Vec2Of(r["anchorMax"]) : rect->AnchorMax());
    if (r.contains("size")) rect->SetSizeDelta(Vec2Of(r["size"]));
    if (r.contains("position")) rect->SetAnchoredPosition(Vec2Of(r["position"]));
    if (r.contains("rotation")) object->Local().rotationZ = r["rotation"].get<float>();
  }
  const std::string kindName = Get<std::string>(node, "kind", "node");
  if (kindName != "node") {
    // The kind goes before the listed components, so a component's apply function finds the kind's
    // component already on the object.
    if (const LayoutKind* kind = FindKind(kindName)) kind->apply(*object, node, *this);
  }
  if (auto it = node.find("components"); it != node.end()) {
    for (const json& component : *it) {
      // Once something has failed the tree will be thrown away, so no more components or children
      // are made.
      if (Failed()) break;
      if (const LayoutKind* kind = FindKind(component["kind"].get<std::string>())) kind->apply(*object, component, *this);
    }
  }
  if (auto it = node.find("children"); it != node.end()) {
    for (const json& child : *it) {
      if (Failed()) break;
      BuildNode(child, object, false);
    }
  }
  _path = outerPath;
  return object;
}

std::unique_ptr<LayoutFile> LayoutFile::Load(const std::filesystem::path& path, std::string& error) {
  // Binary mode keeps line ends as they are, so the offset in a JSON error is the offset in the
  // file.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path.string();
    return nullptr;
  }
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str(), path.string(), error);
}

// Returns a file whose description has passed the Checker, or null with `error` set. The other
// methods rely on that check.
std::unique_ptr<LayoutFile> LayoutFile::Parse(std::string_view text, std::string fileName, std::string& error) {
  auto file = std::unique_ptr<LayoutFile>(new LayoutFile());
  file->_file = std::move(fileName);
  try {
    file->_root = json::parse(text);
  } catch (const json::parse_error& e) {
    error = file->_file + ": JSON error at offset " + std::to_string(e.byte) + ": " + e.what();
    return nullptr;
  } catch (const json::exception& e) {
    error = file->_file + ": " + e.what();
    return nullptr;
  }
  Checker checker(file->_file);
  // The root has not been checked at this point, so its type and name are tested by hand. "Node"
  // is the same fallback BuildNode uses.
  const std::string rootName = file->_root.is_object() && file->_root.contains("name") && file->_root["name"].is_string()
                                   ? file->_root["name"].get<std::string>()
                                   : "Node";
  if (!checker.Node(file->_root, rootName, 1)) {
    error = checker.Error();
    return nullptr;
  }
  return file;
}

// The path starts with the root's own name: "Panel/Row/Icon" must match the root, then a child,
// then a grandchild. The first child of a given name wins, and an unnamed node answers to "Node".
// The pointer leads into this file's description and lives as long as that does.
const json* LayoutFile::FindNode(std::string_view path) const {
  const json* at = &_root;
  size_t start = 0;
  bool first = true;
  // The comparison includes the end of the path, so a trailing "/" asks for a child with an empty
  // name instead of being ignored.
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (first) {
      if (LayoutBuild::Get<std::string>(*at, "name", "Node") != part) return nullptr;
      first = false;
    } else {
      const json* next = nullptr;
      if (auto it = at->find("children"); it != at->end()) {
        for (const json& child : *it) {
          if (LayoutBuild::Get<std::string>(child, "name", "Node") == part) {
            next = &child;
            break;
          }
        }
      }
      if (!next) return nullptr;
      at = next;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return at;
}

// Builds one description under `parent` and returns its root, or null with `error` set. It does
// not run the Checker, so the node has to come from a description that has been checked.
GameObject* LayoutFile::InstantiateDescription(const json& node, const std::string& fileName, const std::string& path,
                                               World& world, GameObject* parent, const SpriteSource& sprites,
                                               bool forceActive, std::string& error) {
  LayoutBuild build;
  build._file = fileName;
  const size_t slash = path.rfind('/');
  // BuildNode appends the node's own name, so the last part is cut off here: "Panel/Row" leaves
  // "Panel" and becomes "Panel/Row" again.
  build._path = slash == std::string::npos ? std::string() : path.substr(0, slash);
  build._world = &world;
  build._sprites = sprites;
  GameObject* root = build.BuildNode(node, parent, forceActive);
  // Runs the links in the order they were queued, a node's before those of its children, and stops
  // at the first failure.
  for (size_t i = 0; i < build._later.size() && !build.Failed(); ++i) build._later[i]();
  if (build.Failed()) {
    error = build._error;
    // Detached first, so the parent no longer holds the unfinished tree, whenever the destruction
    // takes effect.
    root->SetParent(nullptr);
    root->Destroy();
    return nullptr;
  }
  // The last step: with the root switched on, the finished tree can wake with its links in place.
  root->SetActive(forceActive || LayoutBuild::Get(node, "active", true));
  return root;
}

// Leaves the description untouched, so one loaded file can be built many times. The root's own
// "active" decides whether the tree starts switched on.
GameObject* LayoutFile::Instantiate(World& world, GameObject* parent, const SpriteSource& sprites,
                                    std::string& error) const {
  return InstantiateDescription(_root, _file, LayoutBuild::Get<std::string>(_root, "name", "Node"), world, parent,
                                sprites, false, error);
}

GameObject* LayoutFile::InstantiateNode(std::string_view path, World& world, GameObject* parent,
                                        const SpriteSource& sprites, std::string& error) const {
  const json* node = FindNode(path);
  if (!node) {
    error = _file + ": no node \"" + std::string(path) + "\"";
    return nullptr;
  }
  // Passes true for forceActive: a part kept in the file as a template with "active": false still
  // comes out switched on.
  return InstantiateDescription(*node, _file, std::string(path), world, parent, sprites, true, error);
}

// Searches depth first and includes the root itself, so a match deep under the first child is
// found before one that is the second child. Gives null for a null root or when nothing matches.
GameObject* FindByName(GameObject* root, std::string_view name) {
  if (!root) return nullptr;
  if (root->Name() == name) return root;
  for (GameObject* child : root->Children()) {
    if (GameObject* found = FindByName(child, name)) return found;
  }
  return nullptr;
}

// The path begins below the root, unlike FindNode, where it begins with the root's name. It has no
// special parts such as ".."; an empty path gives the root back.
GameObject* FindByPath(GameObject* root, std::string_view path) {
  GameObject* at = root;
  while (at && !path.empty()) {
    const size_t slash = path.find('/');
    at = at->FindChild(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

}  // namespace platform::ui
