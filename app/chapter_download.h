#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/drama_data.h"
#include "resources/web_resource_provider.h"

namespace app {

// What the chapter download shows and reports; the loading screen and the analytics queue in the
// app, fakes in tests. Any of them may be empty.
struct ChapterDownloadView {
  std::function<void(bool visible)> setScreenVisible;
  std::function<void(int32_t sizeKb, int32_t totalKb)> setDataSize;
  std::function<void(float fraction)> setProgress;
  // The loading screen's message dialog with the text of a language key, no title.
  std::function<void(const std::string& key, std::function<void()> onOk)> showMessage;
  // The app's error dialog (a key shown localised, other text logged).
  std::function<void(const std::string& errorTextOrKey, std::function<void()> onOk)> showError;
  std::function<void(int32_t assetCount, int32_t milliseconds)> sendAssetDownload;
};

// Downloads the chapter's assets before play, the progress on the loading screen. A download
// that stops short never goes on: its dialog's button starts it again (cached files stay). So
// does a chapter that needs an asset the catalogue does not list, its error naming the assets.
// Nothing to fetch: `onDone` at once and no analytics record.
void LoadResources(std::shared_ptr<resources::WebResourceProvider> provider, const engine::DramaData::Chapter& chapter,
                   ChapterDownloadView view, std::function<void()> onDone);

}  // namespace app
