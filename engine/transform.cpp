/*
 * Works out world poses on demand by walking up the parent chain, and edits the tree that owns the
 * objects. Only local values are stored, so moving a parent moves its whole subtree with nothing
 * to update, while a world read costs one step per ancestor. World setters convert into the
 * parent's space and write the local value. Reordering and reparenting both work on the list
 * returned by siblings(), which follows the current parent.
 */
#include "engine/transform.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/world.h"

namespace engine {

Transform::Transform(Object& owner) : object_(&owner) {}
Transform::~Transform() = default;

std::weak_ptr<void> Transform::lifetimeToken() const { return object_->lifetimeToken(); }

Vec3 Transform::position() const {
  return parent_ ? parent_->transformPoint(localPosition_) : localPosition_;
}

void Transform::setPosition(Vec3 worldPosition) {
  localPosition_ = parent_ ? parent_->inverseTransformPoint(worldPosition) : worldPosition;
}

Quat Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::setRotation(Quat worldRotation) {
  // World rotation is parent times local, so the parent's inverse goes on the left to get the
  // local part back.
  localRotation_ = parent_ ? glm::inverse(parent_->rotation()) * worldRotation : worldRotation;
}

Vec3 Transform::lossyScale() const {
  return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

Mat4 Transform::localToWorldMatrix() const {
  const Mat4 local = trs(localPosition_, localRotation_, localScale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vec3 Transform::transformPoint(Vec3 localPoint) const {
  return Vec3(localToWorldMatrix() * Vec4(localPoint, 1.0f));
}

Vec3 Transform::inverseTransformPoint(Vec3 worldPoint) const {
  return Vec3(worldToLocalMatrix() * Vec4(worldPoint, 1.0f));
}

Vec3 Transform::inverseTransformDirection(Vec3 worldDirection) const {
  return glm::inverse(rotation()) * worldDirection;
}

void Transform::rotate(Vec3 axisDirection, float degrees, Space space) {
  // Multiplying this turn on the right rotates about the object's own axes, on the left about the
  // world's; the world case goes through setRotation to get back to a local value.
  const Quat turn = angleAxis(degrees, axisDirection);
  if (space == Space::Self)
    localRotation_ = localRotation_ * turn;
  else
    setRotation(turn * rotation());
}

void Transform::rotate(Vec3 eulerDegrees, Space space) {
  const Quat turn = eulerToQuat(eulerDegrees);
  if (space == Space::Self)
    localRotation_ = localRotation_ * turn;
  else
    setRotation(turn * rotation());
}

void Transform::translate(Vec3 offset, Space space) {
  setPosition(position() + (space == Space::Self ? transformDirection(offset) : offset));
}

void Transform::lookAt(Vec3 target, Vec3 upHint) {
  const Vec3 direction = target - position();
  if (glm::length(direction) <= 1e-6f) return;
  setRotation(lookRotation(direction, upHint));
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

Transform& Transform::child(std::size_t index) const { return children_.at(index)->transform_; }

Transform* Transform::find(std::string_view name) const {
  for (auto& c : children_)
    if (c->name() == name) return &c->transform_;
  return nullptr;
}

// For "VRCamera/WarningPlane" the first pass finds VRCamera and leaves "WarningPlane"; the second
// finds that and empties the path. Empty parts are skipped, and a path that names nothing gives
// none rather than this transform.
Transform* Transform::findPath(std::string_view path) const {
  const Transform* at = this;
  while (at && !path.empty()) {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    at = head.empty() ? at : at->find(head);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(at == this ? nullptr : at);
}

// A transform counts as its own child here, which lets setParent refuse both of its forbidden
// cases with one test.
bool Transform::isChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

std::vector<std::unique_ptr<Object>>* Transform::siblings() const {
  if (parent_) return &parent_->children_;
  return object_->world() ? &object_->world()->roots_ : nullptr;
}

std::size_t Transform::siblingIndex() const {
  auto* list = siblings();
  if (!list) return 0;
  for (std::size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == object_) return i;
  return 0;
}

void Transform::setSiblingIndex(std::size_t index) {
  auto* list = siblings();
  if (!list || list->empty()) return;
  const std::size_t from = siblingIndex();
  const std::size_t to = std::min(index, list->size() - 1);
  // Rotating only the span between the two places keeps the others in order: in A B C D, moving 0
  // to 2 gives B C A D, and moving 3 to 1 gives A D B C.
  if (from < to)
    std::rotate(list->begin() + from, list->begin() + from + 1, list->begin() + to + 1);
  else if (to < from)
    std::rotate(list->begin() + to, list->begin() + from, list->begin() + from + 1);
}

void Transform::setAsLastSibling() {
  if (auto* list = siblings()) setSiblingIndex(list->size() - 1);
}

bool Transform::setParent(Transform* newParent, bool keepWorldPose) {
  if (newParent == parent_) return true;
  if (newParent && newParent->isChildOf(*this)) {
    log::error("Cannot parent \"" + object_->name() + "\" under itself or its own descendant");
    return false;
  }
  World* world = object_->world();
  if (newParent && newParent->object().world() != world) {
    log::error("Cannot parent \"" + object_->name() + "\" under an object of another world");
    return false;
  }
  if (!newParent && !world) {
    log::error("A template part cannot stand alone: \"" + object_->name() + "\" keeps its parent");
    return false;
  }
  // The world pose is read before the move, since all three values depend on parent_.
  const Vec3 worldPos = position();
  const Quat worldRot = rotation();
  const Vec3 worldScale = lossyScale();

  auto* from = siblings();
  std::unique_ptr<Object> self;
  for (auto it = from->begin(); it != from->end(); ++it)
    if (it->get() == object_) {
      self = std::move(*it);
      from->erase(it);
      break;
    }
  // siblings() follows parent_, so the old list is fetched above this line and the new one below
  // it; in between, self is the sole owner of the object.
  parent_ = newParent;
  auto* to = siblings();
  to->push_back(std::move(self));

  if (keepWorldPose) {
    setPosition(worldPos);
    setRotation(worldRot);
    // A world scale of 6 under a parent scale of 2 becomes 3; a zero parent axis cannot be divided
    // out, so the world value is stored as it is.
    const Vec3 parentScale = parent_ ? parent_->lossyScale() : Vec3(1.0f);
    localScale_ = Vec3(parentScale.x != 0.0f ? worldScale.x / parentScale.x : worldScale.x,
                       parentScale.y != 0.0f ? worldScale.y / parentScale.y : worldScale.y,
                       parentScale.z != 0.0f ? worldScale.z / parentScale.z : worldScale.z);
  }
  // Read before the refresh, so that activityChanged gets the state from before the move.
  const bool wasActive = object_->activeInHierarchy();
  object_->refreshActiveInHierarchy(parent_ ? parent_->object().activeInHierarchy() : true);
  if (world) world->activityChanged(*object_, wasActive);
  return true;
}

}  // namespace engine
