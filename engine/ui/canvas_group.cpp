/*
 * Combines the canvas groups at and above an object into one opacity or one yes/no answer. The
 * three queries share one walk from the object up through its parents and differ only in what they
 * do per group. With no group in force the results are 1 and true.
 */
#include "engine/ui/canvas_group.h"

#include "engine/math.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {
namespace {

// Walks the groups that have a say over `object`, nearest first; `visit` returns false to stop.
template <class F>
void forEachGroup(const Object& object, F&& visit) {
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    bool ignoreParents = false;
    auto consider = [&](const CanvasGroup& group) {
      if (!group.isActiveAndEnabled()) return true;
      // Only read after the object's groups have been visited, so other groups on the same object
      // still count.
      ignoreParents = ignoreParents || group.ignoreParentGroups;
      return visit(group);
    };
    // UI elements know their groups without a type test per component.
    if (const RectTransform* rect = RectTransform::of(t->object())) {
      for (const CanvasGroup* group : rect->parts().groups)
        if (!consider(*group)) return;
    } else {
      for (const auto& component : t->object().components())
        if (auto* group = dynamic_cast<const CanvasGroup*>(component.get()); group && !consider(*group))
          return;
    }
    if (ignoreParents) return;
  }
}

}  // namespace

float groupAlpha(const Object& object) {
  float alpha = 1.0f;
  forEachGroup(object, [&](const CanvasGroup& g) {
    // Clamped per group, so 1.5 above 0.5 gives 0.5, not 0.75.
    alpha *= clamp01(g.alpha);
    return true;
  });
  return alpha;
}

bool groupsAllowInteraction(const Object& object) {
  bool allowed = true;
  forEachGroup(object, [&](const CanvasGroup& g) {
    // The first group that refuses settles the answer and ends the walk.
    allowed = g.interactable;
    return allowed;
  });
  return allowed;
}

bool groupsBlockRaycasts(const Object& object) {
  bool blocks = true;
  forEachGroup(object, [&](const CanvasGroup& g) {
    blocks = g.blocksRaycasts;
    return blocks;
  });
  return blocks;
}

}  // namespace engine::ui
