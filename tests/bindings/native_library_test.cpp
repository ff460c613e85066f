/*
 * Loads a real shared object, calls into it through the entry points found by name, and checks
 * that each kind of failure gives an empty result and one error line. Tests that need the real
 * library skip themselves when the build supplies no path for it. The folder list used for lookup
 * by name is shared by the whole process, so the test that changes it also puts it back.
 */
#include "bindings/native_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/log.h"

namespace bindings {
namespace {

using InitFn = std::int32_t();
using OrientationFn = std::int32_t(float*, float*, float*, float*);

// The Ling library of the simulated phone, a real shared object of the build.
std::string lingLibrary() {
#ifdef ZARVEX_LING_LIBRARY
  return ZARVEX_LING_LIBRARY;
#else
  return {};
#endif
}

TEST(NativeLibrary, LoadsTheLingLibraryByPathAndFindsItsEntryPoints) {
  if (lingLibrary().empty()) GTEST_SKIP() << "the Ling library is not part of this build";
  engine::LogCapture log;
  auto library = NativeLibrary::open(lingLibrary());
  ASSERT_TRUE(library);
  EXPECT_EQ(library->file(), lingLibrary());
  // The signature comes from the template argument, so InitFn and OrientationFn must agree with
  // what the library defines; a mismatch would show only when the pointer is called.
  auto* init = library->entryPoint<InitFn>("Ling_InitSensors");
  auto* orientation = library->entryPoint<OrientationFn>("Ling_GetGyroOrientation");
  auto* uninit = library->entryPoint<InitFn>("Ling_UninitSensors");
  ASSERT_TRUE(init && orientation && uninit);

  EXPECT_EQ(init(), 1);
  // Running but without a sample yet: nothing is written.
  float q[4] = {7.0f, 7.0f, 7.0f, 7.0f};
  // The result 0 means no orientation was delivered. The array starts at 7 so that a stray write
  // would be seen.
  EXPECT_EQ(orientation(&q[0], &q[1], &q[2], &q[3]), 0);
  EXPECT_EQ(q[3], 7.0f);
  EXPECT_EQ(uninit(), 1);
  // Only the call that really stops the sensors returns 1; repeating it returns 0.
  EXPECT_EQ(uninit(), 0);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 0u);
}

TEST(NativeLibrary, FindsALibraryByNameInTheLibraryFolders) {
  if (lingLibrary().empty()) GTEST_SKIP() << "the Ling library is not part of this build";
  const auto saved = nativeLibraryFolders();
  // The first folder does not exist, which proves that the search goes on to the next one.
  setNativeLibraryFolders(
      {"/nonexistent-folder", std::filesystem::path(lingLibrary()).parent_path().string()});
  auto library = NativeLibrary::open("ling_sensors");
  // Restored before the assertions, because a failing ASSERT_TRUE returns at once and would leave
  // the changed folders to later tests.
  setNativeLibraryFolders(saved);
  ASSERT_TRUE(library);
  EXPECT_EQ(std::filesystem::path(library->file()), std::filesystem::path(lingLibrary()));
  EXPECT_NE(library->entryPoint<InitFn>("Ling_InitSensors"), nullptr);
}

TEST(NativeLibrary, AMissingLibraryIsOneErrorAndNoLibrary) {
  for (const char* name : {"zarvex_no_such_library", "/nonexistent-folder/libzarvex_none.so", ""}) {
    // A new capture for each name keeps the count of one error separate for each case.
    engine::LogCapture log;
    EXPECT_EQ(NativeLibrary::open(name), std::nullopt) << name;
    const auto errors = log.lines(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << name;
    EXPECT_NE(errors[0].find(name), std::string::npos) << errors[0];
  }
}

TEST(NativeLibrary, AMissingEntryPointIsOneErrorAndNull) {
  if (lingLibrary().empty()) GTEST_SKIP() << "the Ling library is not part of this build";
  auto library = NativeLibrary::open(lingLibrary());
  ASSERT_TRUE(library);
  engine::LogCapture log;
  EXPECT_EQ(library->entryPoint<InitFn>("Ling_Recalibrate"), nullptr);
  const auto errors = log.lines(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Ling_Recalibrate"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace bindings
