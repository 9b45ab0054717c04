#pragma once

// A posable instance of skeleton data: bones with local and world transforms, slots with their
// attachment and colour, and the draw order.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spine/skeleton_data.h"

namespace spine {

struct Bone {
  const BoneData* data = nullptr;
  int parent = -1;
  // Local transform (degrees for angles).
  float x = 0.0f;
  float y = 0.0f;
  float rotation = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float shearX = 0.0f;
  float shearY = 0.0f;
  // World transform: [a b; c d] and the origin.
  float a = 1.0f;
  float b = 0.0f;
  float c = 0.0f;
  float d = 1.0f;
  float worldX = 0.0f;
  float worldY = 0.0f;

  void SetToSetupPose();
};

struct Slot {
  const SlotData* data = nullptr;
  Rgba color;
  const Attachment* attachment = nullptr;
};

class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<const SkeletonData> data);

  const SkeletonData& Data() const { return *_data; }
  const std::shared_ptr<const SkeletonData>& SharedData() const { return _data; }
  std::vector<Bone>& Bones() { return _bones; }
  const std::vector<Bone>& Bones() const { return _bones; }
  std::vector<Slot>& Slots() { return _slots; }
  const std::vector<Slot>& Slots() const { return _slots; }
  // Slot indices, back to front.
  std::vector<int>& DrawOrder() { return _drawOrder; }
  const std::vector<int>& DrawOrder() const { return _drawOrder; }
  const Skin* CurrentSkin() const { return _skin; }

  Rgba color;
  float scaleX = 1.0f;
  float scaleY = 1.0f;

  void SetToSetupPose();
  void SetBonesToSetupPose();
  // Attachments, colours and draw order as the data sets them up.
  void SetSlotsToSetupPose();
  // Throws ArgumentError for a name the data has no skin of, and for none. Slots that show an
  // attachment of the old skin take the new skin's of the same name; with no skin before,
  // slots take their setup attachments from the new one.
  void SetSkin(const std::optional<std::string>& name);
  // The attachment a slot shows for a name: the skin's, else the default skin's.
  const Attachment* FindAttachment(int slot, std::string_view name) const;
  void SetAttachment(int slot, const std::optional<std::string>& name);

  void UpdateWorldTransform();

 private:
  std::shared_ptr<const SkeletonData> _data;
  std::vector<Bone> _bones;
  std::vector<Slot> _slots;
  std::vector<int> _drawOrder;
  const Skin* _skin = nullptr;
};

}  // namespace spine
