/*
 * Fills a world with the menu and ad resources by calling their two registration functions.
 */
#include "content/platform/platform_content.h"

#include "content/platform/ad_pictures.h"
#include "content/platform/platform_menu_resource.h"

namespace content {

void registerPlatformContent(engine::World& world) {
  registerPlatformMenuResource(world);
  registerAdPictures(world);
}

}  // namespace content
