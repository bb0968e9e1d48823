#pragma once
// Which analytics backend a run uses, and where the cloud backend delivers: the Google
// Analytics 4 Measurement Protocol, as a Firebase app (firebase app id) or a web stream
// (measurement id). Each setting comes from the environment, else from the settings file:
//   VELMORA_GA4_FIREBASE_APP_ID  analytics.firebase_app_id
//   VELMORA_GA4_MEASUREMENT_ID   analytics.measurement_id   (used when no firebase app id is set)
//   VELMORA_GA4_API_SECRET       analytics.api_secret       (secret: never logged or shown)
//   VELMORA_GA4_ENDPOINT         analytics.endpoint         (default: the service's collect URL)
#include <string>
#include <string_view>

namespace platform::analytics {

/// Where a run's events go: the local log (default) or the outbox delivered to the cloud.
enum class Backend { Local, Ga4 };

/// Reads "local" or "ga4" (the --analytics option); false for anything else.
bool ParseBackend(std::string_view name, Backend& out);

struct DeliveryConfig {
  std::string firebaseAppId;
  std::string measurementId;
  /// Secret: only CollectUrl puts it anywhere.
  std::string apiSecret;
  std::string endpoint;

  /// The settings of this deployment, from the environment or the settings file.
  static DeliveryConfig Load();
  /// What delivery still needs, naming the variable and setting to fill in; empty when complete.
  std::string Missing() const;
  /// True when events go as a Firebase app's (app_instance_id), false for a web stream (client_id).
  bool FirebaseApp() const { return !firebaseAppId.empty(); }
  /// The URL to post to, secret included: never log it.
  std::string CollectUrl() const;
  /// The endpoint without user info or query: the form for messages.
  std::string LoggableEndpoint() const;
};

}  // namespace platform::analytics
