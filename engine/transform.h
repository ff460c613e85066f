#pragma once
// An object's placement: local position, rotation and scale relative to its parent, and the
// parent/child tree itself. The tree owns the objects below it; sibling order is child order.

#include <memory>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

class Object;

enum class Space { Self, World };

class Transform {
 public:
  // Out of line: the child list's clean-up needs the complete Object.
  explicit Transform(Object& owner);
  ~Transform();
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Object& object() const { return *object_; }
  // A transform lives and dies with its object.
  std::weak_ptr<void> lifetimeToken() const;

  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p) { localPosition_ = p; }
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(Quat q) { localRotation_ = q; }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s) { localScale_ = s; }
  // Local Euler angles in degrees, read back in [0, 360).
  Vec3 localEulerAngles() const { return quatToEuler(localRotation_); }
  void setLocalEulerAngles(Vec3 degrees) { localRotation_ = eulerToQuat(degrees); }

  Vec3 position() const;
  void setPosition(Vec3 worldPosition);
  Quat rotation() const;
  void setRotation(Quat worldRotation);
  Vec3 eulerAngles() const { return quatToEuler(rotation()); }
  void setEulerAngles(Vec3 degrees) { setRotation(eulerToQuat(degrees)); }
  // World scale, ignoring any shear that rotated parents with uneven scale would add.
  Vec3 lossyScale() const;

  Vec3 forward() const { return rotation() * axis::kForward; }
  Vec3 right() const { return rotation() * axis::kRight; }
  Vec3 up() const { return rotation() * axis::kUp; }

  Mat4 localToWorldMatrix() const;
  Mat4 worldToLocalMatrix() const;
  Vec3 transformPoint(Vec3 localPoint) const;
  Vec3 inverseTransformPoint(Vec3 worldPoint) const;
  // Directions ignore scale, as rotations of unit vectors.
  Vec3 transformDirection(Vec3 localDirection) const { return rotation() * localDirection; }
  Vec3 inverseTransformDirection(Vec3 worldDirection) const;

  // Turns about `axisDirection` by `degrees`; in Space::Self the axis is in the object's frame.
  void rotate(Vec3 axisDirection, float degrees, Space space = Space::Self);
  void rotate(Vec3 eulerDegrees, Space space = Space::Self);
  void translate(Vec3 offset, Space space = Space::Self);
  // Turns the forward axis towards `target`, with `upHint` as the preferred up.
  void lookAt(Vec3 target, Vec3 upHint = axis::kUp);

  Transform* parent() const { return parent_; }
  Transform& root();
  // Moves this object under `newParent` (none: to the top of its scene), keeping its world
  // pose when `keepWorldPose` is set, else its local values. Refused, with an error in the log,
  // when `newParent` is this object or one of its descendants, or belongs to another world.
  bool setParent(Transform* newParent, bool keepWorldPose = true);

  std::size_t childCount() const { return children_.size(); }
  Transform& child(std::size_t index) const;
  // The first direct child with this name, or none.
  Transform* find(std::string_view name) const;
  // A child by a path of names separated by "/" ("VRCamera/WarningPlane"), or none.
  Transform* findPath(std::string_view path) const;
  bool isChildOf(const Transform& ancestor) const;

  std::size_t siblingIndex() const;
  void setSiblingIndex(std::size_t index);
  void setAsLastSibling();
  void setAsFirstSibling() { setSiblingIndex(0); }

 private:
  friend class Object;
  friend class World;

  // The list that holds this object: its parent's children or its world's top-level objects.
  std::vector<std::unique_ptr<Object>>* siblings() const;

  Object* object_;
  Transform* parent_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_ = identityRotation();
  Vec3 localScale_{1.0f};
};

}  // namespace engine
