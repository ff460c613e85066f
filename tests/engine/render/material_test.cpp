// Materials as plain data: values by name, read back as the system reads them, with no device.

#include "engine/render/material.h"

#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/render/render_target.h"
#include "engine/render/texture_2d.h"

namespace engine::render {
namespace {

// Values go in through typed setters and come back through getters that may return nothing. A
// missing name and a value of another kind look the same to the caller: both are empty.
TEST(Material, StoresAndReadsNamedValuesOfEachKind) {
  auto material = Material::create("Zarvex/LensCorrection");
  ASSERT_TRUE(material);
  material->setFloat("_k", 0.55f);
  material->setFloat("_kcube", 0.6f);
  material->setVector("_texScale", Vec4(0.8831f, 0.8565f, 0, 0));
  material->setColor("_Color", Color(0.5f, 0.5f, 0.5f, 1));
  auto picture = Texture2D::create(2, 2);
  material->setMainTexture(picture);

  EXPECT_EQ(material->shaderName(), "Zarvex/LensCorrection");
  EXPECT_EQ(material->getFloat("_k"), 0.55f);
  EXPECT_EQ(material->getFloat("_kcube"), 0.6f);
  EXPECT_EQ(material->getVector("_texScale"), Vec4(0.8831f, 0.8565f, 0, 0));
  EXPECT_EQ(material->color(), Color(0.5f, 0.5f, 0.5f, 1));
  // The material hands back the same texture object, compared by pointer and not by contents.
  EXPECT_EQ(*material->mainTexture().texture2D(), picture);
  // Colours and vectors read as each other; other kinds do not.
  EXPECT_EQ(material->getVector("_Color"), Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_FALSE(material->getFloat("_texScale"));
  EXPECT_FALSE(material->getTexture("_k"));
  EXPECT_FALSE(material->getFloat("_missing"));
}

TEST(Material, UnsetColourIsWhiteAndUnsetTextureIsEmpty) {
  auto material = Material::create("unlit");
  // An unset colour still yields a usable white, unlike getColor's empty answer for a value that
  // is not there.
  EXPECT_EQ(material->color(), Color(1.0f));
  EXPECT_TRUE(material->mainTexture().empty());
}

TEST(Material, AValueOfAnotherKindReplacesTheOldOne) {
  auto material = Material::create("unlit");
  material->setFloat("_Glow", 1.0f);
  material->setColor("_Glow", Color(1, 0, 0, 1));
  EXPECT_FALSE(material->getFloat("_Glow"));
  EXPECT_EQ(material->getColor("_Glow"), Color(1, 0, 0, 1));
  // One entry is left because a name holds one value whatever its kind; the colour takes the
  // float's place and does not sit beside it.
  EXPECT_EQ(material->values().size(), 1u);
}

TEST(Material, TexturesMayBeSceneTexturesRenderTargetsOrGpuPictures) {
  auto material = Material::create("unlit");
  auto target = RenderTarget::create(4, 4);
  material->setTexture("_Film", target);
  ASSERT_TRUE(material->getTexture("_Film"));
  EXPECT_EQ(*material->getTexture("_Film")->renderTarget(), target);
  // The accessor for the kind not stored gives null, so a caller can find the kind by trying them
  // in turn.
  EXPECT_EQ(material->getTexture("_Film")->texture2D(), nullptr);
  // An empty texture clears the value.
  material->setTexture("_Film", MaterialTexture());
  EXPECT_FALSE(material->hasValue("_Film"));
  // A null pointer counts as an empty texture too, so it must not leave an entry that looks set.
  material->setTexture("_Film", std::shared_ptr<Texture2D>());
  EXPECT_FALSE(material->hasValue("_Film"));
}

TEST(Material, EveryChangeMovesTheVersionOn) {
  auto material = Material::create("unlit");
  auto version = material->version();
  // Compares with the version seen at the last call and then remembers the new one, so each check
  // covers only the step just before it. Calling it twice in a row would give false the second
  // time.
  auto changed = [&] {
    const bool moved = material->version() > version;
    version = material->version();
    return moved;
  };
  material->setFloat("_k", 1.0f);
  EXPECT_TRUE(changed());
  material->setColor(Color(1, 0, 0, 1));
  EXPECT_TRUE(changed());
  material->setShaderName("lit");
  EXPECT_TRUE(changed());
  // Setting the name it already has changes nothing, so the version must stand still; the same
  // goes for clearing _k a second time below.
  material->setShaderName("lit");
  EXPECT_FALSE(changed());
  material->clearValue("_k");
  EXPECT_TRUE(changed());
  material->clearValue("_k");
  EXPECT_FALSE(changed());
}

TEST(Material, ACopyChangesIndependentlyOfItsOriginal) {
  auto original = Material::create("Zarvex/LensCorrection");
  original->setFloat("_k", 0.55f);
  original->setKeepAcrossScenes(true);
  auto copy = Material::copyOf(*original);
  EXPECT_EQ(copy->getFloat("_k"), 0.55f);
  EXPECT_TRUE(copy->keepAcrossScenes());
  // Changes the copy only after its inherited values were checked; the original must still read
  // 0.55, which shows that the two do not share their values.
  copy->setFloat("_k", 0.3f);
  EXPECT_EQ(original->getFloat("_k"), 0.55f);
  EXPECT_NE(copy, original);
}

TEST(Material, EmptyNamesAreRefusedWithOneLineEach) {
  LogCapture log;
  EXPECT_EQ(Material::create(""), nullptr);
  auto material = Material::create("unlit");
  material->setFloat("", 1.0f);
  material->setShaderName("");
  // One error each from create, setFloat and setShaderName. The refused setters leave the material
  // as it was, with no values and its old shader name.
  EXPECT_EQ(log.countLevel(LogLevel::Error), 3u);
  EXPECT_TRUE(material->values().empty());
  EXPECT_EQ(material->shaderName(), "unlit");
}

}  // namespace
}  // namespace engine::render
