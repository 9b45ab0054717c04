#include "services/null_kits.h"

namespace services {
namespace {

// Never loads: its unit stays not ready.
class NullInterstitialAd : public IInterstitialAd {
 public:
  void Load() override {}
  bool IsLoaded() const override { return false; }
  void Show() override {}
  void Destroy() override {}
};

}  // namespace

std::unique_ptr<IInterstitialAd> NullInterstitialKit::CreateInterstitial(const std::string&, InterstitialEvents) {
  return std::make_unique<NullInterstitialAd>();
}

}  // namespace services
