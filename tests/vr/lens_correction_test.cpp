// The shared lens-correction material as the eyes make it (the drawing itself is in
// render_test.cpp).

#include <gtest/gtest.h>

#include "tests/support/vr_test_support.h"
#include "vr/new_lens_correction.h"

namespace {

using vr_testing::Phone;

TEST(NewLensCorrection, FirstActiveEyeBuildsTheSharedMaterialOnce) {
  Phone phone;
  VRCamera& rig = phone.addRig();
  auto lenses = rig.object().getComponentsInChildren<NewLensCorrection>();
  ASSERT_EQ(lenses.size(), 2u);
  lenses[1]->strengthX = 0.3f;
  phone.world().runFrame();
  auto material = NewLensCorrection::LensCorrectionMaterial;
  ASSERT_TRUE(material);
  EXPECT_EQ(material->shaderName(), kLensCorrectionShaderName);
  EXPECT_TRUE(material->keepAcrossScenes());
  EXPECT_EQ(material->getFloat("_k"), 0.55f);
  EXPECT_EQ(material->getFloat("_kcube"), 0.55f);
  EXPECT_EQ(lenses[0]->initStrengthX, 0.55f);
  // The second eye found it made: it recorded nothing.
  EXPECT_EQ(lenses[1]->initStrengthX, 0.0f);
  lenses[1]->CreateMat();
  EXPECT_EQ(NewLensCorrection::LensCorrectionMaterial, material);
}

TEST(NewLensCorrection, EyeWithoutDistortionBuildsNothingAtStart) {
  Phone phone;
  auto& lens = phone.world().createObject("Eye").addComponent<NewLensCorrection>();
  lens.LensCorrectionShader = kLensCorrectionShaderName;
  lens.useDistortion = false;
  phone.world().runFrame();
  EXPECT_FALSE(NewLensCorrection::LensCorrectionMaterial);
}

TEST(NewLensCorrection, NoShaderNameMakesNoMaterial) {
  engine::LogCapture log;
  Phone phone;
  phone.world().createObject("Eye").addComponent<NewLensCorrection>();
  phone.world().runFrame();
  EXPECT_FALSE(NewLensCorrection::LensCorrectionMaterial);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
}

}  // namespace
