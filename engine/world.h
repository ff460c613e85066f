#pragma once
// The world: the loaded scene's objects, the surviving ones, the clocks, the schedulers and the
// frame loop. One world per running experience; components reach it through their object.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <deque>
#include <vector>

#include "engine/call_scheduler.h"
#include "engine/device.h"
#include "engine/frame_order.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/routine_scheduler.h"
#include "engine/scene_list.h"
#include "engine/services.h"
#include "engine/time.h"

namespace engine {

class FrameRenderer;

class World {
 public:
  explicit World(std::unique_ptr<FrameClock> clock = std::make_unique<SteppedClock>(),
                 DeviceProfile device = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Resources& resources() { return resources_; }
  Physics& physics() { return physics_; }
  Services& services() { return services_; }
  const Services& services() const { return services_; }
  Input& input() { return input_; }
  const Input& input() const { return input_; }
  Device& device() { return device_; }
  const Device& device() const { return device_; }
  // The preference store, "prefs.sqlite" in the device's persistent data folder, opened on
  // first use. None when it cannot be opened; the reason is logged once. A damaged file is kept
  // aside with one warning and a new store is made (Prefs::openReplacingDamaged).
  Prefs* prefs();
  CallScheduler& calls() { return calls_; }
  RoutineScheduler& routines() { return routines_; }
  void setRenderer(FrameRenderer* renderer) { renderer_ = renderer; }
  FrameRenderer* renderer() const { return renderer_; }

  // Calls `poll` once per frame in the SampleInput phase, for platform services that are polled
  // per frame (the HTTP client) so that what they finished is seen by this frame's components.
  // With `phase` Render it is called at the start of the Render phase instead, before the
  // cameras, for services that follow what the late phase wrote (the audio listener). Polling
  // stops when the returned connection is destroyed.
  class [[nodiscard]] PollerConnection {
   public:
    PollerConnection() = default;
    PollerConnection(PollerConnection&& other) noexcept
        : world_(std::exchange(other.world_, nullptr)), id_(other.id_) {}
    PollerConnection& operator=(PollerConnection&& other) noexcept {
      if (this != &other) {
        disconnect();
        world_ = std::exchange(other.world_, nullptr);
        id_ = other.id_;
      }
      return *this;
    }
    ~PollerConnection() { disconnect(); }
    void disconnect();

   private:
    friend class World;
    PollerConnection(World* world, std::uint64_t id) : world_(world), id_(id) {}
    World* world_ = nullptr;
    std::uint64_t id_ = 0;
  };
  PollerConnection addPoller(std::function<void()> poll,
                             FramePhase phase = FramePhase::SampleInput);

  // A new object at the top of the scene.
  Object& createObject(std::string name);
  // A deep copy of `original` (a template or a scene object) with its components' settings,
  // placed under `parent` (none: at the top) with the original's local values. Creation and
  // enable hooks run before this returns, in hierarchy order.
  Object& instantiate(const Object& original, Transform* parent = nullptr);
  Object& instantiate(const Object& original, Vec3 position, Quat rotation);
  // Copies the template registered at `path`; none, with an error logged, if there is none.
  Object* instantiate(std::string_view path);
  // Deferred to the end of this frame, or to the first frame end at or after `delaySeconds` of
  // game time. Until then the object answers as before.
  void destroy(Object& object, double delaySeconds = 0.0);
  void destroy(Component& component);
  // The object's top-level ancestor survives scene loads.
  void keepAcrossScenes(Object& object);

  // Depth-first over the scene, top-level objects in order.
  template <class F>
  void visitObjects(Inactive inactive, F&& f) const {
    for (auto& root : roots_)
      if (!root->visit(inactive, f)) return;
  }
  // The first object with this name, depth-first (active ones only by default), or none.
  Object* find(std::string_view name, Inactive inactive = Inactive::Exclude) const;
  template <class T>
  T* findFirst(Inactive inactive = Inactive::Exclude) const {
    T* found = nullptr;
    visitObjects(inactive, [&](const Object& o) {
      if (T* t = o.getComponent<T>(); t && (inactive == Inactive::Include || t->enabled()))
        found = t;
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> findAll(Inactive inactive = Inactive::Exclude) const {
    std::vector<T*> out;
    visitObjects(inactive, [&](const Object& o) {
      for (T* t : o.getComponents<T>())
        if (inactive == Inactive::Include || t->enabled()) out.push_back(t);
      return true;
    });
    return out;
  }
  const std::vector<std::unique_ptr<Object>>& roots() const { return roots_; }

  // Scenes.
  void setScenes(SceneList scenes) { scenes_ = std::move(scenes); }
  const SceneList& scenes() const { return scenes_; }
  // Builds a scene at once, before the first frame (the app's start).
  bool openScene(int buildIndex);
  // Requests a load at the end of this frame. A missing index or name is refused with an error
  // in the log and the current scene stays. The last request of a frame wins.
  bool loadScene(int buildIndex);
  bool loadScene(std::string_view name);
  int activeSceneIndex() const { return activeScene_; }
  std::string activeSceneName() const;

  // One frame, in the order of engine/frame_order.h.
  void runFrame();
  void runFrames(int count);
  FramePhase phase() const { return phase_; }
  // The application-quit hooks of every component; the world stops running frames after it.
  // A quit asked of the device (the system's own quit) ends the run at the end of that frame.
  void quit();
  bool running() const { return running_; }

 private:
  friend class Object;
  friend class Component;
  friend class Transform;

  struct PendingDestroy {
    Ref<Object> object;
    Ref<Component> component;
    double due;
  };

  void registerComponent(Component& component);
  void runCreateHooks(Object& tree);
  void createAndEnable(Component& component);
  void activityChanged(Object& object, bool wasActive);
  void runEnable(Component& component);
  void runDisable(Component& component);
  void teardown(Object& object);
  void teardown(Component& component);
  void destroyDue();
  void destroyNow(Object& object);
  void removeComponentNow(Component& component);
  void applySceneLoad();
  void buildScene(int index);
  void runStartPhase();
  template <class F>
  void forEachLive(F&& f);

  std::unique_ptr<FrameClock> clock_;
  Time time_;
  CallScheduler calls_;
  RoutineScheduler routines_;
  Resources resources_;
  Physics physics_;
  Services services_;
  Input input_;
  Device device_;
  std::optional<Prefs> prefs_;
  bool prefsFailed_ = false;
  SceneList scenes_;
  FrameRenderer* renderer_ = nullptr;

  struct Poller {
    std::uint64_t id;
    FramePhase phase;
    std::function<void()> poll;
  };
  std::vector<Poller> pollers_;
  std::uint64_t nextPollerId_ = 1;
  std::vector<std::unique_ptr<Object>> roots_;
  // Every live component in creation order: the order of the per-frame phases. Destroyed ones
  // leave a null that the Destroy phase sweeps away.
  std::vector<Component*> components_;
  // activityChanged's lists of the components it touches, one per nesting depth (a hook may
  // change activity again), kept so that showing and hiding objects allocates nothing once
  // they have grown; a deque, so a deeper list never moves a shallower one.
  std::deque<std::vector<Ref<Component>>> activityLists_;
  std::size_t activityDepth_ = 0;
  std::vector<Ref<Component>> pendingStart_;
  std::vector<PendingDestroy> pendingDestroys_;
  // While a scene is built, creation hooks wait until the whole scene exists.
  int buildDepth_ = 0;
  std::vector<Ref<Component>> deferredCreate_;

  int activeScene_ = -1;
  int pendingScene_ = -1;
  FramePhase phase_ = FramePhase::SceneLoad;
  bool running_ = true;
  bool sweepComponents_ = false;
};

}  // namespace engine
