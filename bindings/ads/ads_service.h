#pragma once
// The ads service stand-in: what the engine's ads service offers the system (whether it is
// initialised, whether it is supported on this device, initialise, load an ad unit, show it) with
// outcomes that come from a script per run instead of an ad network.
//
// One service per run: the app (or a test) makes it for its world and keeps it for the run; it
// attaches itself to the world's services, where components find it with AdsService::of. Once
// initialised it stays initialised for the rest of the run (the process, on a phone), so a later
// start scene finds it ready.
//
// Callbacks. Every listener call is made from the world's poll in its SampleInput phase, on the
// main thread, between two frames' component work: never from inside the call that asked for it.
// A request is answered in the first poll whose real time (unscaled seconds, so the intro's time
// scale does not stretch an ad) has reached the request's time plus the scripted delay; answers
// due in the same poll arrive in the order they were asked. What a listener asks from inside a
// callback is answered in a later poll. A listener destroyed before its answer is never called.
// Listeners are scene components (anything else is refused with an error line).
//
// While an ad shows, a full-screen picture with a countdown covers the screen (bindings/ads/
// ad_screen.h); a tap (the primary touch or mouse button going down) skips a skippable ad.
//
// Bad requests are answered the way the service answers them, through the listener: load or
// show before initialisation, show of a unit that is not loaded, a second show while one runs,
// an empty identifier. Main thread only.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ref.h"
#include "engine/world.h"

namespace engine::render {
class Texture2D;
}

namespace bindings::ads {

enum class InitializationError { Unknown, InternalError, InvalidArgument, AdBlockerDetected };
enum class LoadError { Unknown, InitializeFailed, InternalError, InvalidArgument, NoFill, Timeout };
enum class ShowError {
  Unknown,
  NotInitialized,
  NotReady,
  VideoPlayerError,
  InvalidArgument,
  NoConnection,
  AlreadyShowing,
  InternalError,
};
enum class ShowCompletionState { Skipped, Completed, Unknown };

// The service's own names of its kinds, as they are logged: "NO_FILL", "NOT_READY", "SKIPPED".
std::string_view errorName(InitializationError error);
std::string_view errorName(LoadError error);
std::string_view errorName(ShowError error);
std::string_view completionStateName(ShowCompletionState state);

class InitializationListener {
 public:
  virtual ~InitializationListener() = default;
  virtual void onInitializationComplete() = 0;
  virtual void onInitializationFailed(InitializationError error, const std::string& message) = 0;
};

class LoadListener {
 public:
  virtual ~LoadListener() = default;
  virtual void onAdLoaded(const std::string& adUnitId) = 0;
  virtual void onAdFailedToLoad(const std::string& adUnitId, LoadError error,
                                const std::string& message) = 0;
};

class ShowListener {
 public:
  virtual ~ShowListener() = default;
  virtual void onShowFailure(const std::string& adUnitId, ShowError error,
                             const std::string& message) = 0;
  virtual void onShowStart(const std::string& adUnitId) = 0;
  virtual void onShowClick(const std::string& adUnitId) = 0;
  virtual void onShowComplete(const std::string& adUnitId, ShowCompletionState state) = 0;
};

// Where an ad unit's picture is found among the world's resources: "Ads/Rewarded_Android".
inline constexpr std::string_view kAdPicturePrefix = "Ads/";

// A delay that never ends: the request is never answered.
inline constexpr double kNever = std::numeric_limits<double>::infinity();

// What the service does with one ad unit. Seconds are real (unscaled) seconds.
struct AdUnitScript {
  // From a load request to its answer.
  double loadSeconds = 1.0;
  // Whether the network has an ad for the unit; false answers loads with NO_FILL.
  bool filled = true;
  // Answers loads with this failure instead (whatever `filled` says).
  std::optional<LoadError> loadError;
  // How long a shown ad runs before it ends by itself, with `completion`.
  double showSeconds = 5.0;
  ShowCompletionState completion = ShowCompletionState::Completed;
  // The show fails with this error `showSeconds` after it was asked, without starting.
  std::optional<ShowError> showError;
  // Seconds into the show at which the user clicks the ad; none: never.
  std::optional<double> clickAtSeconds;
  // A tap on the screen ends the show as skipped.
  bool skippable = true;
  // The full-screen picture; none: the world's picture resource kAdPicturePrefix + unit when
  // one is registered (the content's), else a plain dark screen.
  std::shared_ptr<engine::render::Texture2D> picture;
};

struct AdsScript {
  // False: the service is not supported on this device (isSupported answers false and
  // initialisation fails).
  bool supported = true;
  // From the initialisation request to its answer.
  double initializeSeconds = 0.5;
  // Answers initialisation with this failure instead of completing it.
  std::optional<InitializationError> initializationError;
  // Units without a script of their own.
  AdUnitScript defaultUnit;
  std::map<std::string, AdUnitScript, std::less<>> units;

  const AdUnitScript& unit(std::string_view adUnitId) const;
};

// What the service was asked, in order, for tests and run summaries.
struct AdsRequest {
  enum class Kind { Initialize, Load, Show };
  Kind kind;
  std::string id;  // the game identifier or the ad unit
  std::int64_t frame;
};

class AdsService {
 public:
  AdsService(engine::World& world, AdsScript script = {});
  // Detaches from the world; unanswered requests are forgotten and the ad screen goes. It must
  // go before the world it serves.
  ~AdsService();
  AdsService(const AdsService&) = delete;
  AdsService& operator=(const AdsService&) = delete;

  // The service of `world`, or none (no ads service on this device).
  static AdsService* of(const engine::World& world);

  // The script applies to requests made from now on.
  const AdsScript& script() const { return script_; }
  void setScript(AdsScript script) { script_ = std::move(script); }

  bool isInitialized() const { return initialized_; }
  bool isSupported() const { return script_.supported; }
  // What the last initialisation was given.
  const std::string& gameId() const { return gameId_; }
  bool testMode() const { return testMode_; }

  void initialize(std::string_view gameId, bool testMode, InitializationListener& listener);
  void load(std::string_view adUnitId, LoadListener& listener);
  void show(std::string_view adUnitId, ShowListener& listener);

  // Whether `adUnitId` holds a loaded ad that has not been shown yet.
  bool isLoaded(std::string_view adUnitId) const;
  // The ad on screen.
  bool isShowing() const { return showing_.has_value(); }
  std::string showingUnit() const { return showing_ ? showing_->unit : std::string(); }
  // Real seconds until the ad on screen ends by itself; 0 when none shows.
  double secondsLeft() const;
  bool showingSkippable() const { return showing_ && showing_->script.skippable; }
  // The picture of the ad on screen (see AdUnitScript::picture), or none.
  const engine::render::Texture2D* showingPicture() const;

  const std::vector<AdsRequest>& requests() const { return requests_; }
  std::size_t pendingAnswers() const { return pending_.size(); }

 private:
  struct Pending {
    double due;
    std::uint64_t order;
    std::weak_ptr<void> listenerAlive;
    std::function<void()> deliver;
  };
  struct Showing {
    std::string unit;
    ShowListener* listener;
    std::weak_ptr<void> listenerAlive;
    double startedAt;
    AdUnitScript script;
    bool clicked = false;
  };

  void poll();
  // The listener's life token; none (with an error line) when it is not a scene component.
  static std::optional<std::weak_ptr<void>> lifeOf(const void* listener,
                                                   const engine::Lifetime* life,
                                                   std::string_view request);
  void answerAt(double due, std::weak_ptr<void> alive, std::function<void()> deliver);
  void answerNow(std::weak_ptr<void> alive, std::function<void()> deliver) {
    answerAt(now(), std::move(alive), std::move(deliver));
  }
  double now() const { return world_.time().realtimeSinceStartup(); }
  void note(AdsRequest::Kind kind, std::string_view id);
  void endShow(ShowCompletionState state);
  void openScreen();
  void closeScreen();

  engine::World& world_;
  AdsScript script_;
  bool initialized_ = false;
  std::string gameId_;
  bool testMode_ = false;
  // Units loaded and not shown yet.
  std::map<std::string, bool, std::less<>> loaded_;
  std::optional<Showing> showing_;
  std::vector<Pending> pending_;
  std::uint64_t nextOrder_ = 0;
  std::vector<AdsRequest> requests_;
  engine::Ref<engine::Object> screen_;
  engine::World::PollerConnection poller_;
};

}  // namespace bindings::ads
