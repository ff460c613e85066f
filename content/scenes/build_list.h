#pragma once
// The experience's scenes in build order, as the app hands them to its world:
//   world.setScenes(content::buildList(options));
//   content::registerSceneResources(world, options);
//   world.openScene(content::kStartSceneIndex);
// The scenes hand over by relative build index (the intro and the cabin load the next one, the
// ads scene the one before), so the order is part of the experience: 0 start, 1 intro, 2 cabin,
// 3 ads, and from then on cabin and ads scene in turn.

#include "content/scenes/content_options.h"
#include "engine/scene_list.h"

namespace content {

inline constexpr int kStartSceneIndex = 0;
inline constexpr int kIntroSceneIndex = 1;
inline constexpr int kCabinSceneIndex = 2;
inline constexpr int kAdsSceneIndex = 3;

inline constexpr const char* kStartSceneName = "StartScene";
inline constexpr const char* kIntroSceneName = "Intro";
inline constexpr const char* kCabinSceneName = "Cabin";
inline constexpr const char* kAdsSceneName = "AdsScene";

// Each scene is built with a copy of `options` taken now.
engine::SceneList buildList(const ContentOptions& options = {});

}  // namespace content
