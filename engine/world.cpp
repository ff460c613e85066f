/*
 * Keeps the scene's object tree, runs the hooks of its components and drives the frame. Components
 * of new objects are listed in components_, get onCreate and onEnable through createAndEnable,
 * then wait in pendingStart_ until runStartPhase gives them onStart; from then on forEachLive
 * calls their per-frame hooks. The flags created_, enableHookRan_ and started_ on each component
 * keep these steps in order. Removal is deferred: destroy and loadScene only record a request, and
 * runFrame carries it out in its last two phases, after the hook phases are done.
 */
#include "engine/world.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/frame_renderer.h"
#include "engine/guarded_call.h"
#include "engine/log.h"
#include "engine/type_name.h"

namespace engine {

namespace {

// The step's name ("StartSwitchScript.onUpdate") is only built when the step fails.
template <class F>
void runHook(const Component& c, const char* hook, F&& f) {
  // An exception ends only this hook: it is logged under the component's type and the hook's name,
  // and the caller goes on with its next step. The second catch clause is for thrown values that
  // are not a std::exception.
  try {
    f();
  } catch (const std::exception& e) {
    logStepFailure(typeName(c) + "." + hook, e);
  } catch (...) {
    logStepFailure(typeName(c) + "." + hook);
  }
}

}  // namespace

// time_ is declared before calls_ and routines_, so it is already built when their constructors
// receive it.
World::World(std::unique_ptr<FrameClock> clock, DeviceProfile device)
    : clock_(std::move(clock)), calls_(time_), routines_(time_), device_(std::move(device)) {
  components_.reserve(256);
  pendingStart_.reserve(256);
  pendingDestroys_.reserve(64);
}

World::~World() {
  // Routines first: their frames may hold references into objects that are about to go.
  for (Component* c : components_)
    if (c) routines_.stopAll(*c);
  // teardown runs the hooks and ends the lifetimes; the memory goes in clear(), after every root
  // has been torn down.
  for (auto& root : roots_) teardown(*root);
  roots_.clear();
  // Lines written after this world are no longer in any of its frames.
  log::setStamp(std::nullopt);
}

World::PollerConnection World::addPoller(std::function<void()> poll, FramePhase phase) {
  // Ids count up from 1, so a connection still finds its own entry after others were erased and
  // the positions shifted.
  const std::uint64_t id = nextPollerId_++;
  // Only the two phases the header names have a poll; anything else polls with the input.
  if (phase != FramePhase::Render) phase = FramePhase::SampleInput;
  pollers_.push_back({id, phase, std::move(poll)});
  return PollerConnection(this, id);
}

void World::PollerConnection::disconnect() {
  // An empty, moved-from or already disconnected connection has no world and does nothing, which
  // lets the destructor call this unconditionally. The world is held by a plain pointer, so a live
  // connection has to go before its world does.
  if (!world_) return;
  std::erase_if(world_->pollers_, [&](const Poller& p) { return p.id == id_; });
  world_ = nullptr;
}

Prefs* World::prefs() {
  // prefsFailed_ remembers a failed opening, so later calls return null at once instead of trying
  // again and logging the same error each time.
  if (prefs_) return &*prefs_;
  if (prefsFailed_) return nullptr;
  const std::filesystem::path folder(device_.persistentDataPath());
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The phone's data folder holds the installation's identity: its owner's alone.
  if (!ec) {
    // With `replace` the folder's mode becomes exactly owner read, write and search; bits it had
    // for group or others are dropped.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
  }
  auto opened = Prefs::openReplacingDamaged((folder / "prefs.sqlite").string());
  if (!opened.ok()) {
    prefsFailed_ = true;
    log::error("The preference store cannot be opened in \"" + folder.string() + "\": " + opened.error);
    return nullptr;
  }
  prefs_ = std::move(opened.prefs);
  return &*prefs_;
}

Object& World::createObject(std::string name) {
  // The object lives on the heap, so the returned reference stays good when roots_ grows and moves
  // its pointers.
  roots_.push_back(std::unique_ptr<Object>(new Object(this, std::move(name))));
  return *roots_.back();
}

Object& World::instantiate(const Object& original, Transform* parent) {
  // The order matters: each component of the copy gets the reference map, the tree is attached,
  // its activity is worked out and its components are registered. Only then do hooks run, so a
  // hook meets a finished tree.
  ReferenceMap map;
  std::unique_ptr<Object> copy = original.copyTree(this, map);
  Object& ref = *copy;
  copy->visit(Inactive::Include, [&](const Object& o) {
    for (auto& c : o.components()) c->remapReferences(map);
    return true;
  });
  // A parent that belongs to another world is ignored, and the copy goes to the top of this one.
  if (parent && parent->object().world() != this) parent = nullptr;
  copy->transform_.parent_ = parent;
  if (parent)
    parent->children_.push_back(std::move(copy));
  else
    roots_.push_back(std::move(copy));
  ref.refreshActiveInHierarchy(parent ? parent->object().activeInHierarchy() : true);
  ref.visit(Inactive::Include, [&](const Object& o) {
    for (auto& c : o.components()) registerComponent(*c);
    return true;
  });
  // During a scene build the hooks are left to buildScene.
  if (buildDepth_ == 0) runCreateHooks(ref);
  return ref;
}

Object& World::instantiate(const Object& original, Vec3 position, Quat rotation) {
  Object& copy = instantiate(original, nullptr);
  // Outside a scene build, onCreate and onEnable have already run with the original's placement;
  // onStart comes in a later Start phase and sees this one.
  copy.transform().setPosition(position);
  copy.transform().setRotation(rotation);
  return copy;
}

Object* World::instantiate(std::string_view path) {
  auto original = resources_.load<Object>(path);
  if (!original) return nullptr;
  return &instantiate(*original, nullptr);
}

void World::destroy(Object& object, double delaySeconds) {
  if (object.world_ != this) {
    log::error("Cannot destroy \"" + object.name() + "\": it is not an object of this scene");
    return;
  }
  object.destroyRequested_ = true;
  // A negative delay counts as none. At time 2.0 a delay of 0.5 makes the entry due at 2.5: the
  // Destroy phase of a frame at 2.49 keeps it, that of a frame at 2.51 takes it.
  pendingDestroys_.push_back({Ref<Object>(object), {}, time_.time() + std::max(0.0, delaySeconds)});
}

void World::destroy(Component& component) {
  if (!component.inWorld() || &component.world() != this) return;
  component.destroyRequested_ = true;
  pendingDestroys_.push_back({{}, Ref<Component>(component), time_.time()});
}

void World::keepAcrossScenes(Object& object) {
  // The flag goes on the root because applySceneLoad looks at the roots alone; everything below
  // the root stays with it.
  object.transform().root().object().survivesSceneChange_ = true;
}

Object* World::find(std::string_view name, Inactive inactive) const {
  Object* found = nullptr;
  visitObjects(inactive, [&](const Object& o) {
    if (o.name() == name) found = const_cast<Object*>(&o);
    return found == nullptr;
  });
  return found;
}

bool World::openScene(int buildIndex) {
  if (!scenes_.at(buildIndex)) {
    log::error("Scene with build index " + std::to_string(buildIndex) +
               " couldn't be loaded because it is not in the build list");
    return false;
  }
  // Takes the same path as a requested load, but now: the old scene is torn down and the new one
  // built before this returns. A request still pending is overwritten.
  pendingScene_ = buildIndex;
  applySceneLoad();
  return true;
}

bool World::loadScene(int buildIndex) {
  // Checked at the request, because buildScene uses the entry of the stored index without testing
  // it.
  if (!scenes_.at(buildIndex)) {
    log::error("Scene with build index " + std::to_string(buildIndex) +
               " couldn't be loaded because it is not in the build list");
    return false;
  }
  pendingScene_ = buildIndex;
  return true;
}

bool World::loadScene(std::string_view name) {
  auto index = scenes_.indexOf(name);
  if (!index) {
    log::error("Scene \"" + std::string(name) +
               "\" couldn't be loaded because it is not in the build list");
    return false;
  }
  pendingScene_ = *index;
  return true;
}

std::string World::activeSceneName() const {
  const SceneEntry* entry = scenes_.at(activeScene_);
  return entry ? entry->name : std::string();
}

void World::registerComponent(Component& component) { components_.push_back(&component); }

void World::createAndEnable(Component& c) {
  // created_ is set before the hook, so an activity change made inside onCreate already counts the
  // component as created and may run onEnable; hence the enableHookRan_ test below. An inactive
  // component is queued for onStart as well and waits there until it is active.
  if (c.created_) return;
  c.created_ = true;
  runHook(c, "onCreate", [&] { c.onCreate(); });
  if (c.isActiveAndEnabled() && !c.enableHookRan_) runEnable(c);
  pendingStart_.emplace_back(c);
}

void World::runCreateHooks(Object& tree) {
  // Collect first: creation hooks may create objects, which would move what we walk over.
  std::vector<Ref<Component>> fresh;
  tree.visit(Inactive::Include, [&](const Object& o) {
    for (auto& c : o.components())
      if (!c->created_) fresh.emplace_back(c.get());
    return true;
  });
  for (auto& ref : fresh)
    if (Component* c = ref.get()) createAndEnable(*c);
}

void World::runEnable(Component& c) {
  // The flag changes before the hook, so an activity change from inside onEnable sees the
  // component as enabled and can answer with onDisable instead of a second onEnable. runDisable
  // mirrors this.
  c.enableHookRan_ = true;
  runHook(c, "onEnable", [&] { c.onEnable(); });
}

void World::runDisable(Component& c) {
  c.enableHookRan_ = false;
  runHook(c, "onDisable", [&] { c.onDisable(); });
}

void World::activityChanged(Object& object, bool wasActive) {
  if (wasActive == object.activeInHierarchy()) return;
  // A hook run from the loop below may land here again: the outer call walks list 0 while the
  // nested one fills list 1.
  if (activityLists_.size() <= activityDepth_) activityLists_.emplace_back();
  std::vector<Ref<Component>>& affected = activityLists_[activityDepth_];
  affected.clear();
  struct Depth {
    std::size_t& depth;
    explicit Depth(std::size_t& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } nested(activityDepth_);
  object.visit(Inactive::Include, [&](const Object& o) {
    for (auto& c : o.components())
      if (c->created_) affected.emplace_back(c.get());
    return true;
  });
  for (auto& ref : affected) {
    Component* c = ref.get();
    if (!c) continue;
    // The state is read afresh for each component. If the first one's onDisable shows the object
    // again, the nested call settles everything, and the next component is found active with its
    // flag still set, so neither hook runs for it.
    const bool active = c->isActiveAndEnabled();
    // Only an inactive object stops routines; a component merely disabled on an active object
    // keeps its own.
    if (!c->object().activeInHierarchy()) routines_.stopAll(*c);
    if (active && !c->enableHookRan_) runEnable(*c);
    if (!active && c->enableHookRan_) runDisable(*c);
  }
  // The references go now, not at the next change of the same depth.
  affected.clear();
}

void World::teardown(Component& c) {
  // A component whose onCreate never ran gets neither onDisable nor onDestroy.
  if (c.created_) {
    if (c.enableHookRan_) runDisable(c);
    runHook(c, "onDestroy", [&] { c.onDestroy(); });
  }
  calls_.cancelAll(c);
  routines_.stopAll(c);
  // The slot becomes null instead of being erased, so the other components keep their positions
  // until the list is swept.
  auto it = std::find(components_.begin(), components_.end(), &c);
  if (it != components_.end()) {
    *it = nullptr;
    sweepComponents_ = true;
  }
}

void World::teardown(Object& object) {
  std::vector<Component*> all;
  object.visit(Inactive::Include, [&](const Object& o) {
    for (auto& c : o.components()) all.push_back(c.get());
    return true;
  });
  // Works in passes over the whole tree: every onDisable, then every onDestroy, and only then the
  // end of the lifetimes. A hook can therefore still reach the other components of the tree.
  for (Component* c : all) {
    if (c->created_ && c->enableHookRan_) runDisable(*c);
  }
  for (Component* c : all) {
    if (c->created_) runHook(*c, "onDestroy", [&] { c->onDestroy(); });
    // With the flags cleared, a later activity change runs no more hooks on a component that has
    // had its onDestroy.
    c->created_ = false;
    c->enableHookRan_ = false;
  }
  for (Component* c : all) {
    calls_.cancelAll(*c);
    routines_.stopAll(*c);
    c->endLifetime();
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) {
      *it = nullptr;
      sweepComponents_ = true;
    }
  }
  object.visit(Inactive::Include, [&](const Object& o) {
    const_cast<Object&>(o).endLifetime();
    return true;
  });
}

void World::destroyNow(Object& object) {
  teardown(object);
  auto* list = object.transform().siblings();
  // Ownership moves to `doomed` first, so the object is freed at the end of the function, when the
  // list no longer holds it.
  std::unique_ptr<Object> doomed;
  for (auto it = list->begin(); it != list->end(); ++it)
    if (it->get() == &object) {
      doomed = std::move(*it);
      list->erase(it);
      break;
    }
}

void World::removeComponentNow(Component& c) {
  teardown(c);
  c.endLifetime();
  auto& list = c.object().components_;
  std::unique_ptr<Component> doomed;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == &c) {
      doomed = std::move(*it);
      list.erase(it);
      break;
    }
}

void World::destroyDue() {
  const double now = time_.time();
  // Destroy hooks may ask for more destroys; those due now go in this same phase.
  for (std::size_t i = 0; i < pendingDestroys_.size(); ++i) {
    PendingDestroy& entry = pendingDestroys_[i];
    if (entry.due > now) continue;
    // Both pointers are taken and the entry is emptied before any hook runs: a hook that calls
    // destroy may make the vector grow, and `entry` must not be used after that.
    Object* object = entry.object.get();
    Component* component = entry.component.get();
    entry.object = nullptr;
    entry.component = nullptr;
    if (object) destroyNow(*object);
    if (component) removeComponentNow(*component);
  }
  std::erase_if(pendingDestroys_, [](const PendingDestroy& e) { return !e.object && !e.component; });
  if (sweepComponents_) {
    std::erase(components_, nullptr);
    sweepComponents_ = false;
  }
}

void World::applySceneLoad() {
  if (pendingScene_ < 0) return;
  const int index = pendingScene_;
  // Cleared before the build, so a loadScene call from the new scene's hooks stays pending for the
  // next SceneLoad phase.
  pendingScene_ = -1;
  std::vector<Object*> leaving;
  for (auto& root : roots_)
    if (!root->survivesSceneChange_) leaving.push_back(root.get());
  // All leaving objects are torn down before the first is freed, so their hooks can still reach
  // one another.
  for (Object* o : leaving) teardown(*o);
  std::erase_if(roots_, [](const std::unique_ptr<Object>& o) { return !o->survivesSceneChange_; });
  std::erase_if(pendingDestroys_, [](const PendingDestroy& e) { return !e.object && !e.component; });
  std::erase(components_, nullptr);
  sweepComponents_ = false;
  buildScene(index);
}

void World::buildScene(int index) {
  activeScene_ = index;
  const SceneEntry* entry = scenes_.at(index);
  // The raised depth makes instantiate hold back its creation hooks while the build function runs.
  ++buildDepth_;
  guardedCall("building scene " + entry->name, [&] { entry->build(*this); });
  --buildDepth_;
  // Surviving roots are walked too, but runCreateHooks passes over components already created.
  // References are kept instead of pointers because a hook may end a later object.
  std::vector<Object*> tops;
  for (auto& root : roots_) tops.push_back(root.get());
  std::vector<Ref<Object>> refs(tops.begin(), tops.end());
  for (auto& r : refs)
    if (Object* o = r.get()) runCreateHooks(*o);
}

void World::runStartPhase() {
  // The count is fixed here, so components queued by an onStart wait for the next frame. Inactive
  // ones keep their place in the queue, and access goes by index because onStart may make the
  // vector grow.
  const std::size_t n = pendingStart_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = pendingStart_[i].get();
    if (!c || c->started_) {
      pendingStart_[i] = nullptr;
      continue;
    }
    if (!c->isActiveAndEnabled()) continue;
    c->started_ = true;
    pendingStart_[i] = nullptr;
    runHook(*c, "onStart", [&] { c->onStart(); });
  }
  std::erase_if(pendingStart_, [](const Ref<Component>& r) { return !r; });
}

template <class F>
void World::forEachLive(F&& f) {
  // Components added during the phase wait for their first-active hook: stop at today's end.
  const std::size_t n = components_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && c->started_ && c->isActiveAndEnabled()) f(*c);
  }
}

void World::runFrame() {
  // A quit in mid-frame does not cut the frame short: running_ is looked at here and in runFrames,
  // so the remaining phases still run.
  if (!running_) return;
  phase_ = FramePhase::AdvanceClocks;
  time_.beginFrame(clock_->nextFrameSeconds());
  log::setStamp(LogStamp{time_.frameCount(), time_.time()});

  phase_ = FramePhase::SampleInput;
  input_.beginFrame();
  for (std::size_t i = 0; i < pollers_.size(); ++i)
    if (pollers_[i].phase == FramePhase::SampleInput) guardedCall("poll", pollers_[i].poll);
  device_.beginFrame(time_.realtimeSinceStartup());

  phase_ = FramePhase::Start;
  runStartPhase();

  phase_ = FramePhase::Physics;
  guardedCall("physics", [&] { physics_.step(*this); });

  phase_ = FramePhase::Update;
  forEachLive([](Component& c) { runHook(c, "onUpdate", [&] { c.onUpdate(); }); });

  phase_ = FramePhase::DelayedCalls;
  calls_.runDue();

  phase_ = FramePhase::Routines;
  routines_.runPhase();

  phase_ = FramePhase::LateUpdate;
  forEachLive([](Component& c) { runHook(c, "onLateUpdate", [&] { c.onLateUpdate(); }); });

  phase_ = FramePhase::Render;
  for (std::size_t i = 0; i < pollers_.size(); ++i)
    if (pollers_[i].phase == FramePhase::Render) guardedCall("poll", pollers_[i].poll);
  if (renderer_) guardedCall("render", [&] { renderer_->render(*this); });

  phase_ = FramePhase::Gui;
  if (renderer_) guardedCall("gui", [&] { renderer_->beginGui(*this); });
  // onGui runs without a renderer as well; only the drawing around it is left out.
  forEachLive([this](Component& c) {
    if (renderer_) guardedCall("gui", [&] { renderer_->beforeGuiHook(*this); });
    runHook(c, "onGui", [&] { c.onGui(); });
  });
  if (renderer_) guardedCall("gui", [&] { renderer_->endGui(*this); });

  phase_ = FramePhase::EndOfFrame;
  routines_.runEndOfFrame();

  // Due destroys come before the scene change, so their hooks run while the old scene still
  // stands.
  phase_ = FramePhase::Destroy;
  destroyDue();

  phase_ = FramePhase::SceneLoad;
  applySceneLoad();

  if (!device_.isRunning()) quit();
}

void World::runFrames(int count) {
  for (int i = 0; i < count && running_; ++i) runFrame();
}

void World::quit() {
  if (!running_) return;
  // Every created component is told, even one that is inactive or has not started yet.
  for (Component* c : components_)
    if (c && c->created_) runHook(*c, "onApplicationQuit", [&] { c->onApplicationQuit(); });
  running_ = false;
}

}  // namespace engine
