#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace services {

// The published attribution and social kits and the install-referrer source, reduced to what the
// analytics wrapper uses. Any call may throw; the wrapper catches and logs. Main thread only.

class IAttributionKit {
 public:
  // The kit's predefined event and value names.
  static constexpr const char* LoginEvent = "login";
  static constexpr const char* PurchaseEvent = "purchase";
  static constexpr const char* CurrencyValue = "currency";
  static constexpr const char* RevenueValue = "revenue";
  static constexpr const char* QuantityValue = "quantity";
  static constexpr const char* ContentTypeValue = "content_type";

  virtual ~IAttributionKit() = default;
  virtual void Initialize(const std::string& developerKey, const std::string& appId) = 0;
  virtual void Start() = 0;
  virtual void SetStoreName(const std::string& storeName) = 0;
  virtual void SendEvent(const std::string& name, const std::map<std::string, std::string>& values) = 0;
  virtual void ReportInAppPurchase(const std::string& receiptKey, const std::string& signature,
                                   const std::string& purchaseData, const std::string& price,
                                   const std::string& currency) = 0;
};

class ISocialKit {
 public:
  virtual ~ISocialKit() = default;
  virtual bool IsInitialized() = 0;
  virtual void Initialize(std::function<void()> onDone) = 0;
  virtual void ActivateApp() = 0;
  // The target link of the install-time deep link, or none when there is no answer.
  virtual void FetchDeferredAppLink(std::function<void(std::optional<std::string> targetLink)> onResult) = 0;
  virtual void LogPurchase(float price, const std::string& currency) = 0;
};

// Where the install referrer comes from when no deep link gave one.
class IReferrerSource {
 public:
  virtual ~IReferrerSource() = default;
  virtual std::optional<std::string> GetReferrer() = 0;
};

}  // namespace services
