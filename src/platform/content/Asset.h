#pragma once
// Assets: shared content loaded by content path (scenario records, briefs, templates, clips).
#include <memory>
#include <string>

namespace platform {

/// Base of the record assets that content files describe ({"type": ..., "fields": {...}}).
class Asset {
 public:
  virtual ~Asset() = default;
  /// Content path the asset was loaded from ("" for assets made at run time).
  const std::string& AssetPath() const { return assetPath_; }
  void SetAssetPath(std::string path) { assetPath_ = std::move(path); }

 private:
  std::string assetPath_;
};

}  // namespace platform
