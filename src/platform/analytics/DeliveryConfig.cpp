/*
 * Gathers the settings for cloud delivery, tells what is lacking, and builds the URL to post to.
 * Load fills a config, Missing checks it, and CollectUrl expects one for which Missing returned
 * nothing, since it joins the parts unchecked. The API secret goes into CollectUrl's result only;
 * messages use LoggableEndpoint.
 */
#include "platform/analytics/DeliveryConfig.h"

#include "platform/analytics/MeasurementProtocol.h"
#include "platform/net/HttpCall.h"
#include "platform/net/HttpRequest.h"
#include "platform/settings/Settings.h"

namespace platform::analytics {

// On an unknown name `out` keeps its earlier value, so a caller's default survives.
bool ParseBackend(std::string_view name, Backend& out) {
  if (name == "local") out = Backend::Local;
  else if (name == "ga4") out = Backend::Ga4;
  else return false;
  return true;
}

DeliveryConfig DeliveryConfig::Load() {
  DeliveryConfig config;
  config.firebaseAppId = Settings::Deployment("VELMORA_GA4_FIREBASE_APP_ID", "analytics.firebase_app_id");
  config.measurementId = Settings::Deployment("VELMORA_GA4_MEASUREMENT_ID", "analytics.measurement_id");
  config.apiSecret = Settings::Deployment("VELMORA_GA4_API_SECRET", "analytics.api_secret");
  config.endpoint = Settings::Deployment("VELMORA_GA4_ENDPOINT", "analytics.endpoint");
  if (config.endpoint.empty()) config.endpoint = MeasurementProtocol::kDefaultEndpoint;
  return config;
}

std::string DeliveryConfig::Missing() const {
  // Either id is enough. Checks run in order and only the first gap is reported, so filling one in
  // can bring up the next.
  if (firebaseAppId.empty() && measurementId.empty())
    return "a Firebase app id (VELMORA_GA4_FIREBASE_APP_ID or analytics.firebase_app_id in settings.json) or a "
           "measurement id (VELMORA_GA4_MEASUREMENT_ID or analytics.measurement_id)";
  if (apiSecret.empty()) return "an API secret (VELMORA_GA4_API_SECRET or analytics.api_secret in settings.json)";
  if (!endpoint.starts_with("http://") && !endpoint.starts_with("https://"))
    return "an http(s) endpoint (VELMORA_GA4_ENDPOINT or analytics.endpoint), found " + LoggableEndpoint();
  return {};
}

std::string DeliveryConfig::CollectUrl() const {
  // The Firebase app id wins when both ids are set.
  const std::string id = FirebaseApp() ? "firebase_app_id=" + HttpCall::Escape(firebaseAppId)
                                       : "measurement_id=" + HttpCall::Escape(measurementId);
  // An endpoint may carry its own query: "/collect?a=1" continues with '&', while "/collect"
  // starts one with '?'.
  const char joint = endpoint.find('?') == std::string::npos ? '?' : '&';
  return endpoint + joint + id + "&api_secret=" + HttpCall::Escape(apiSecret);
}

std::string DeliveryConfig::LoggableEndpoint() const { return HttpRequest::LoggableForm(endpoint); }

}  // namespace platform::analytics
