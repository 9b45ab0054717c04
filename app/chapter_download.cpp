/*
 * Runs a chapter's download and drives the view's callbacks from it. LoadResources packs its
 * arguments into a shared Run, Start checks the asset list and asks the provider to download, and
 * the progress calls go through OnProgress, which ends the attempt with `onDone` or a dialog. The
 * dialog's button leads to Retry, which starts again with a new Run. The callbacks hold the Run by
 * shared pointer, which keeps it alive between calls.
 */
#include "app/chapter_download.h"

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/log.h"

namespace app {
namespace {

// Assets the catalogue does not list (and no bundled file holds) can never be fetched: played
// without them, a chapter would show a character without its picture and say nothing.
std::vector<std::string> Unlisted(const resources::WebResourceProvider& provider, const std::vector<std::string>& paths) {
  std::vector<std::string> unlisted;
  for (const std::string& path : paths) {
    if (provider.Find(path)) continue;
    const auto& root = provider.RootFolder();
    std::error_code error;
    // The error_code overload does not throw: a path that cannot be examined simply counts as
    // unlisted.
    if (root && std::filesystem::is_regular_file(std::filesystem::path(*root) / path, error)) continue;
    unlisted.push_back(path);
  }
  return unlisted;
}

struct Run {
  std::shared_ptr<resources::WebResourceProvider> provider;
  engine::DramaData::Chapter chapter;
  ChapterDownloadView view;
  std::function<void()> onDone;
  std::chrono::steady_clock::time_point startTime;
  int32_t downloadedCount = 0;
  // Set once the attempt has ended. Progress calls after that are ignored, so one attempt cannot
  // bring both a dialog and `onDone`, or either of them twice.
  bool over = false;
};

void Start(const std::shared_ptr<Run>& run);

void Retry(const std::shared_ptr<Run>& run) {
  // A new Run instead of a reset one: the old keeps `over` set, so a late progress call of the
  // failed attempt cannot disturb the new one.
  auto again = std::make_shared<Run>();
  again->provider = run->provider;
  again->chapter = run->chapter;
  again->view = run->view;
  again->onDone = run->onDone;
  Start(again);
}

void OnProgress(const std::shared_ptr<Run>& run, int32_t size, int32_t total, bool isOutOfSpace, bool finished) {
  if (run->over) return;
  // A total of 0 means nothing to fetch: the other branch leaves the view and the analytics alone
  // and only waits for `finished`.
  if (total > 0) {
    ++run->downloadedCount;
    if (run->view.setDataSize) run->view.setDataSize(size, total);
    // For example, 300 of 1200 KB gives 0.25. The check on `total` above keeps the divisor from
    // being 0.
    if (run->view.setProgress) run->view.setProgress(static_cast<float>(size) / static_cast<float>(total));
    if (!finished) return;
    run->over = true;
    // Finished but short, say 900 of 1200 KB, is a failure: `onDone` is not called, and the way on
    // is the retry given to the dialog.
    if (size != total) {
      std::function<void()> retry = [run] { Retry(run); };
      if (isOutOfSpace) {
        // The dialog tells the user; the log keeps what was refused, for a report.
        platform::Log::Error("app", "the chapter " + run->chapter.id + " was not downloaded: the device has no room for its " +
                                        std::to_string(total) + " KB and the free space kept beside them");
        if (run->view.showMessage) run->view.showMessage("NOT_ENOUGH_AVAILABLE_SPACE", retry);
      } else if (run->view.showError) {
        run->view.showError("resource download error", retry);
      }
      return;
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - run->startTime);
    if (run->view.sendAssetDownload) run->view.sendAssetDownload(run->downloadedCount, static_cast<int32_t>(elapsed.count()));
  } else {
    if (!finished) return;
    run->over = true;
  }
  if (run->onDone) run->onDone();
}

void Start(const std::shared_ptr<Run>& run) {
  if (run->view.setScreenVisible) run->view.setScreenVisible(true);
  // Clock and count start anew with each attempt, so the analytics record leaves out earlier
  // failures and the time a dialog stood open.
  run->startTime = std::chrono::steady_clock::now();
  run->downloadedCount = 0;
  // Checked before the download, so nothing is transferred for a chapter that could not be shown
  // whole.
  const std::vector<std::string> unlisted = Unlisted(*run->provider, run->chapter.assets);
  if (!unlisted.empty()) {
    // As a download that failed: the dialog's button tries again.
    run->over = true;
    std::string names;
    for (const std::string& path : unlisted) names += (names.empty() ? "" : ", ") + path;
    const std::string text = "resource download error: the server lists no " + names + " (chapter " +
                             run->chapter.id + ")";
    if (run->view.showError) run->view.showError(text, [run] { Retry(run); });
    return;
  }
  // A copy, because the Run's chapter must keep its list for a retry.
  std::vector<std::string> paths = run->chapter.assets;
  // The provider holds the progress callback only while it downloads.
  run->provider->Download(
      std::move(paths),
      [run](int32_t size, int32_t total, bool isOutOfSpace, bool finished) {
        OnProgress(run, size, total, isOutOfSpace, finished);
      },
      0);
}

}  // namespace

void LoadResources(std::shared_ptr<resources::WebResourceProvider> provider, const engine::DramaData::Chapter& chapter,
                   ChapterDownloadView view, std::function<void()> onDone) {
  auto run = std::make_shared<Run>();
  run->provider = std::move(provider);
  run->chapter = chapter;
  run->view = std::move(view);
  run->onDone = std::move(onDone);
  Start(run);
}

}  // namespace app
