#include "app/run_content.h"

#include "content/scenes/build_list.h"
#include "content/scenes/content_options.h"
#include "content/scenes/scene_resources.h"
#include "platform/builtin_localization.h"
#include "platform/zarvex_api.h"

namespace run {

bool installContent(engine::World& world, const ContentSetup& setup, std::string& error) {
  content::ContentOptions options;
  if (setup.film) {
    options.filmPath = setup.film->string();
    // The same margin after the film's end as the content gives its own film.
    options.cabin.timeToPauseAction = static_cast<float>(
        content::kCabinSettings.timeToPauseAction - content::kCabinFilmSeconds + setup.filmSeconds);
  }
  engine::SceneList scenes = content::buildList(options);
  const engine::SceneEntry* start = scenes.at(content::kStartSceneIndex);
  if (!start) {
    error = "the build list has no start scene";
    return false;
  }
  // The client's identity is this run's: the start scene's ZarvexAPI gets it before its
  // creation hook pings the service (hooks run once the whole scene is built).
  std::vector<engine::SceneEntry> entries;
  for (int i = 0; i < scenes.count(); ++i) entries.push_back(*scenes.at(i));
  auto build = entries[content::kStartSceneIndex].build;
  const std::string clientId = setup.service.clientId;
  const std::string secret = setup.service.clientSecret;
  entries[content::kStartSceneIndex].build = [build, clientId, secret](engine::World& w) {
    build(w);
    for (ZarvexAPI* api : w.findAll<ZarvexAPI>(engine::Inactive::Include)) {
      api->ClientID = clientId;
      api->clientSecret = secret;
    }
  };
  world.setScenes(engine::SceneList(std::move(entries)));
  // The scenes' resources, the rig's and the interaction's (event system, hooks) among them.
  content::registerSceneResources(world, options);
  return true;
}

}  // namespace run
