/*
 * Plays out ad requests from a script: initialize, load and show check their arguments and state,
 * then queue an answer with a due time instead of calling the listener directly. A poller on the
 * world delivers the due answers, and then moves the running show on through its click, skip or
 * end. Each queued answer carries a token of its listener's life, so it is dropped once the
 * listener is gone. The order of calls is initialize, load, show, and each step needs the previous
 * one's answer to have been delivered. While a show runs, an AdScreen object reads its state from
 * here.
 */
#include "bindings/ads/ads_service.h"

#include <algorithm>
#include <cmath>

#include "bindings/ads/ad_screen.h"
#include "engine/guarded_call.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/render/texture_2d.h"

namespace bindings::ads {

namespace {

// Real time is a sum of frame lengths; a due time made of the same sum plus a delay must not
// slip a frame through rounding.
constexpr double kDueSlack = 1e-9;

}  // namespace

// The switches in these name functions have no default, so a compiler can warn about an enumerator
// without a case; a value outside the enum still gets "UNKNOWN".
std::string_view errorName(InitializationError error) {
  switch (error) {
    case InitializationError::InternalError:
      return "INTERNAL_ERROR";
    case InitializationError::InvalidArgument:
      return "INVALID_ARGUMENT";
    case InitializationError::AdBlockerDetected:
      return "AD_BLOCKER_DETECTED";
    case InitializationError::Unknown:
      break;
  }
  return "UNKNOWN";
}

std::string_view errorName(LoadError error) {
  switch (error) {
    case LoadError::InitializeFailed:
      return "INITIALIZE_FAILED";
    case LoadError::InternalError:
      return "INTERNAL_ERROR";
    case LoadError::InvalidArgument:
      return "INVALID_ARGUMENT";
    case LoadError::NoFill:
      return "NO_FILL";
    case LoadError::Timeout:
      return "TIMEOUT";
    case LoadError::Unknown:
      break;
  }
  return "UNKNOWN";
}

std::string_view errorName(ShowError error) {
  switch (error) {
    case ShowError::NotInitialized:
      return "NOT_INITIALIZED";
    case ShowError::NotReady:
      return "NOT_READY";
    case ShowError::VideoPlayerError:
      return "VIDEO_PLAYER_ERROR";
    case ShowError::InvalidArgument:
      return "INVALID_ARGUMENT";
    case ShowError::NoConnection:
      return "NO_CONNECTION";
    case ShowError::AlreadyShowing:
      return "ALREADY_SHOWING";
    case ShowError::InternalError:
      return "INTERNAL_ERROR";
    case ShowError::Unknown:
      break;
  }
  return "UNKNOWN";
}

std::string_view completionStateName(ShowCompletionState state) {
  switch (state) {
    case ShowCompletionState::Skipped:
      return "SKIPPED";
    case ShowCompletionState::Completed:
      return "COMPLETED";
    case ShowCompletionState::Unknown:
      break;
  }
  return "UNKNOWN";
}

// A unit without an entry of its own behaves as the default unit. The result refers into the
// script, so it must not outlive it.
const AdUnitScript& AdsScript::unit(std::string_view adUnitId) const {
  auto it = units.find(adUnitId);
  return it != units.end() ? it->second : defaultUnit;
}

AdsService::AdsService(engine::World& world, AdsScript script)
    : world_(world), script_(std::move(script)) {
  world_.services().attach(*this);
  // The poller captures this, so it has to be disconnected before the service goes away.
  poller_ = world_.addPoller([this] { poll(); });
}

AdsService::~AdsService() {
  poller_.disconnect();
  closeScreen();
  // Another service may have been attached to the world since; that one must stay registered.
  if (world_.services().get<AdsService>() == this) world_.services().detach<AdsService>();
}

AdsService* AdsService::of(const engine::World& world) {
  return world.services().get<AdsService>();
}

// Gives the token that tells whether the listener still lives, or none when the request must be
// dropped. A dropped request gets no callback and is not recorded; a listener without a lifetime
// is also logged as an error.
std::optional<std::weak_ptr<void>> AdsService::lifeOf(const void* listener,
                                                      const engine::Lifetime* life,
                                                      std::string_view request) {
  if (!listener) return std::nullopt;
  if (!life) {
    engine::log::error("AdsService: " + std::string(request) +
                       " refused: the listener is not a scene component");
    return std::nullopt;
  }
  return life->lifetimeToken();
}

void AdsService::note(AdsRequest::Kind kind, std::string_view id) {
  requests_.push_back({kind, std::string(id), world_.time().frameCount()});
}

void AdsService::answerAt(double due, std::weak_ptr<void> alive, std::function<void()> deliver) {
  // The running number keeps answers with equal due times in the order they were asked for.
  pending_.push_back({due, nextOrder_++, std::move(alive), std::move(deliver)});
}

void AdsService::initialize(std::string_view gameId, bool testMode,
                            InitializationListener& listener) {
  const auto alive =
      lifeOf(&listener, dynamic_cast<const engine::Lifetime*>(&listener), "initialize");
  if (!alive) return;
  note(AdsRequest::Kind::Initialize, gameId);
  // The queued answers hold this plain pointer. It may be used because poll checks the token right
  // before it runs an answer.
  InitializationListener* target = &listener;
  // A repeated call succeeds at once and leaves the first game id and test mode in place.
  if (initialized_) {
    answerNow(*alive, [target] { target->onInitializationComplete(); });
    return;
  }
  gameId_ = std::string(gameId);
  testMode_ = testMode;
  if (!script_.supported) {
    answerNow(*alive, [target] {
      target->onInitializationFailed(InitializationError::InternalError,
                                     "Ads are not supported on this device");
    });
    return;
  }
  if (gameId.empty()) {
    answerNow(*alive, [target] {
      target->onInitializationFailed(InitializationError::InvalidArgument,
                                     "The game identifier is empty");
    });
    return;
  }
  const std::optional<InitializationError> failure = script_.initializationError;
  // The service counts as initialized from the delivery of this answer, not from the call, so a
  // load made in between is refused. If the listener dies first, the answer is dropped and the
  // service stays uninitialized.
  answerAt(now() + script_.initializeSeconds, *alive, [this, target, failure] {
    if (failure) {
      target->onInitializationFailed(*failure, "Initialization failed");
      return;
    }
    initialized_ = true;
    target->onInitializationComplete();
  });
}

void AdsService::load(std::string_view adUnitId, LoadListener& listener) {
  const auto alive = lifeOf(&listener, dynamic_cast<const engine::Lifetime*>(&listener), "load");
  if (!alive) return;
  note(AdsRequest::Kind::Load, adUnitId);
  LoadListener* target = &listener;
  // An owned copy, because the answer runs after the caller's string view may have ended.
  const std::string unit(adUnitId);
  if (!initialized_) {
    answerNow(*alive, [target, unit] {
      target->onAdFailedToLoad(unit, LoadError::InitializeFailed,
                               "The ads service is not initialized");
    });
    return;
  }
  if (unit.empty()) {
    answerNow(*alive, [target, unit] {
      target->onAdFailedToLoad(unit, LoadError::InvalidArgument, "The ad unit is empty");
    });
    return;
  }
  const AdUnitScript& s = script_.unit(unit);
  std::optional<LoadError> failure = s.loadError;
  // An explicit load error wins over a missing fill.
  if (!failure && !s.filled) failure = LoadError::NoFill;
  answerAt(now() + s.loadSeconds, *alive, [this, target, unit, failure] {
    if (failure) {
      target->onAdFailedToLoad(unit, *failure,
                               *failure == LoadError::NoFill ? "No fill for this ad unit"
                                                             : "The ad could not be loaded");
      return;
    }
    // Marked before the callback, so the listener can call show from within onAdLoaded.
    loaded_[unit] = true;
    target->onAdLoaded(unit);
  });
}

void AdsService::show(std::string_view adUnitId, ShowListener& listener) {
  const auto alive = lifeOf(&listener, dynamic_cast<const engine::Lifetime*>(&listener), "show");
  if (!alive) return;
  note(AdsRequest::Kind::Show, adUnitId);
  ShowListener* target = &listener;
  const std::string unit(adUnitId);
  // Runs within this call, so it may capture by reference; the queued answer inside it outlives
  // the call and copies what it needs.
  auto refuse = [&](ShowError error, std::string message) {
    answerNow(*alive,
              [target, unit, error, message] { target->onShowFailure(unit, error, message); });
  };
  if (!initialized_) return refuse(ShowError::NotInitialized, "The ads service is not initialized");
  if (unit.empty()) return refuse(ShowError::InvalidArgument, "The ad unit is empty");
  if (showing_) return refuse(ShowError::AlreadyShowing, "Another ad is showing");
  if (!isLoaded(unit)) return refuse(ShowError::NotReady, "The ad unit is not loaded");

  // An ad is shown once; showing it again needs a new load.
  loaded_.erase(unit);
  const AdUnitScript& s = script_.unit(unit);
  // A scripted failure still uses up the load, but opens no screen and leaves showing_ empty, so
  // another ad can be shown while this answer waits.
  if (s.showError) {
    const ShowError error = *s.showError;
    answerAt(now() + s.showSeconds, *alive, [target, unit, error] {
      target->onShowFailure(unit, error, "The ad could not be shown");
    });
    return;
  }
  showing_ = Showing{unit, target, *alive, now(), s};
  openScreen();
  // The screen is already open at this point; the listener hears of the start from a poll.
  answerNow(*alive, [target, unit] { target->onShowStart(unit); });
}

bool AdsService::isLoaded(std::string_view adUnitId) const {
  return loaded_.find(adUnitId) != loaded_.end();
}

double AdsService::secondsLeft() const {
  if (!showing_) return 0.0;
  // With a 5 second ad, 1.5 seconds in leaves 3.5; past the end it stays at 0.
  return std::max(0.0, showing_->script.showSeconds - (now() - showing_->startedAt));
}

const engine::render::Texture2D* AdsService::showingPicture() const {
  if (!showing_) return nullptr;
  // The script's own picture comes first, then a resource named after the unit. Null means there
  // is neither, and the screen stays dark.
  if (showing_->script.picture) return showing_->script.picture.get();
  const std::string path = std::string(kAdPicturePrefix) + showing_->unit;
  engine::Resources& resources = world_.resources();
  if (!resources.contains(path)) return nullptr;
  return resources.load<engine::render::Texture2D>(path).get();
}

void AdsService::poll() {
  const double t = now();
  // Only what is due at the start of this poll: answers asked for by a callback wait for the
  // next one.
  std::vector<Pending> due;
  // Due answers are moved out before any of them runs, since a callback may add to pending_ and
  // invalidate the iterators.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->due <= t + kDueSlack) {
      due.push_back(std::move(*it));
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  for (Pending& p : due) {
    // Checked just before each delivery, because an earlier callback in this same round may have
    // destroyed the listener.
    if (p.listenerAlive.expired()) continue;
    engine::guardedCall("ads service callback", p.deliver);
  }

  if (!showing_) return;
  if (showing_->listenerAlive.expired()) {
    // Nobody is left to tell; the ad just goes.
    showing_.reset();
    closeScreen();
    return;
  }
  const double elapsed = t - showing_->startedAt;
  // The click is reported once per show, and ahead of the end if both fall due in the same poll.
  if (showing_->script.clickAtSeconds && !showing_->clicked &&
      elapsed + kDueSlack >= *showing_->script.clickAtSeconds) {
    showing_->clicked = true;
    ShowListener* target = showing_->listener;
    // Copied because the callback runs outside code and showing_ may not survive it; hence also
    // the second check below.
    const std::string unit = showing_->unit;
    engine::guardedCall("ads service callback", [&] { target->onShowClick(unit); });
    if (!showing_) return;
  }
  const engine::Input& input = world_.input();
  bool tapped = input.mouseButtonDown(0);
  for (const engine::Touch& touch : input.touches())
    tapped = tapped || touch.phase == engine::TouchPhase::Began;
  // A tap wins over the time running out in the same frame, so that show ends as skipped. Taps on
  // an ad that can't be skipped do nothing.
  if (tapped && showing_->script.skippable) {
    endShow(ShowCompletionState::Skipped);
  } else if (elapsed + kDueSlack >= showing_->script.showSeconds) {
    endShow(showing_->script.completion);
  }
}

void AdsService::endShow(ShowCompletionState state) {
  // The show is moved out and cleared before the callback, so the listener finds the service free
  // and can start another show from onShowComplete. Closing the screen afterwards would remove
  // that new show's screen.
  Showing ended = std::move(*showing_);
  showing_.reset();
  closeScreen();
  if (ended.listenerAlive.expired()) return;
  engine::guardedCall("ads service callback",
                      [&] { ended.listener->onShowComplete(ended.unit, state); });
}

void AdsService::openScreen() {
  // Removes a screen that is still there, so the service never holds two.
  closeScreen();
  engine::Object& screen = world_.createObject("AdScreen");
  world_.keepAcrossScenes(screen);
  screen.addComponent<AdScreen>();
  screen_ = screen;
}

void AdsService::closeScreen() {
  // The handle may be empty, when no screen was opened or it has already been closed; then there
  // is nothing to destroy.
  if (engine::Object* screen = screen_.get()) world_.destroy(*screen);
  screen_ = nullptr;
}

}  // namespace bindings::ads
