/*
 * Fulfils the back-end interface without decoding anything: an id that stays negative decides what
 * the loads return, and a texture pointer that no method fills decides whether the player counts
 * as prepared.
 */
#pragma once

#include <memory>

#include "platform/texture.h"
#include "video/video_player_backend.h"

namespace video {

// Plays nothing: every load fails. Never chosen on its own.
class NullVideoPlayer final : public VideoPlayerBackend {
 public:
  static bool IsAvailable() { return false; }

  platform::Texture* GetTexture() override { return _texture.get(); }
  bool LoadLocal(const std::string&, bool) override { return _id >= 0; }
  bool LoadUrl(const std::string&, bool) override { return _id >= 0; }
  bool LoadData(std::span<const std::byte>, bool) override { return _id >= 0; }
  bool IsPrepared() override { return _texture != nullptr; }
  void SetVolume(float) override {}
  void Play() override {}
  void Pause() override {}
  void Stop() override {}
  void Tick() override {}
  void Destroy() override { _texture.reset(); }
  std::string_view TypeName() const override { return "NullVideoPlayer"; }

 private:
  // No method assigns this, so the test `_id >= 0` is false in all three loads.
  int _id = -1;
  std::unique_ptr<platform::Texture2D> _texture;
};

}  // namespace video
