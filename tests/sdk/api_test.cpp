// The C API on its own: the viewer profiles, the errors of every call (a table of bad inputs,
// each a status, a text naming the call, and nothing written), the per-thread error text, the
// distortion mesh's shape and the lens shader it hands out.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/shader_source.h"
#include "vr/viewer_profiles.h"
#include "zarvex.h"

namespace {

// Comparisons with NaN come out false, so a check written as "reject if x <= 0" lets it through.
// That is why the table gives not-a-number rows of their own next to the zero and negative ones.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Width and height in pixels, then density. The constants sit at namespace scope so the table's
// lambdas can use them without a capture and pass their addresses whenever they run.
const zarvex_screen kPhone{1920, 1080, 420.0f};
// Lens distance in millimetres, then k and kcube. The checks on the shared handle in
// GivesItsStatusAndATextAndWritesNothing depend on these numbers and on kPhone's.
const zarvex_viewer kZarvex{55.0f, 0.55f, 0.55f};

struct StereoDeleter {
  void operator()(zarvex_stereo* s) const { zarvex_stereo_destroy(s); }
};
using Stereo = std::unique_ptr<zarvex_stereo, StereoDeleter>;

// Uses EXPECT rather than ASSERT because ASSERT's bare return does not compile in a function that
// returns a value. After a failed create the caller goes on with whatever the pointer holds, which
// starts as null.
Stereo makeStereo(const zarvex_viewer& viewer = kZarvex, const zarvex_screen& screen = kPhone) {
  zarvex_stereo* stereo = nullptr;
  EXPECT_EQ(zarvex_stereo_create(&viewer, &screen, &stereo), ZARVEX_OK) << zarvex_last_error();
  return Stereo(stereo);
}

TEST(ZarvexApi, ViewerProfilesAreTheSetupPanelsByName) {
  uint32_t count = 0;
  ASSERT_EQ(zarvex_viewer_profile_count(&count), ZARVEX_OK);
  // Stops the test if the API and the engine's own list disagree. The loop below indexes the two
  // arrays by profile number, so a new profile needs an entry in both of them.
  ASSERT_EQ(count, kViewerProfiles.size());
  // Runs parallel to names: entry i is the lens distance of profile i, so "fullscreen" goes with 0
  // and "gearvr" with 60.
  const float expected[] = {0.0f, 55.0f, 56.0f, 60.0f};
  const char* names[] = {"fullscreen", "zarvex", "cardboard", "gearvr"};
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    ASSERT_EQ(zarvex_viewer_profile_name(i, &name), ZARVEX_OK);
    EXPECT_STREQ(name, names[i]);
    zarvex_viewer viewer{};
    // The name just read by index goes back in as the key, so the test covers the round trip from
    // index to name to profile.
    ASSERT_EQ(zarvex_viewer_profile(name, &viewer), ZARVEX_OK);
    EXPECT_EQ(viewer.lens_distance_mm, expected[i]) << name;
    EXPECT_EQ(viewer.k, 0.55f);
    EXPECT_EQ(viewer.kcube, 0.55f);
    EXPECT_STREQ(zarvex_last_error(), "") << "a call that succeeds leaves no error text";
  }
}

// One bad call: what it is, the call, and the status it must give.
struct BadCall {
  const char* what;
  // Stored, not run, while the table is built. The call happens inside the test body, so the
  // shared handles are first created there and the error text belongs to the thread that checks
  // it.
  std::function<zarvex_status()> call;
  zarvex_status status;
  // The call's name, which the error text starts with.
  const char* function;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in BadCall's namespace.
// Failures then show the row's description instead of a dump of bytes.
void PrintTo(const BadCall& c, std::ostream* os) { *os << c.what; }

// Outputs the bad calls must leave alone: every byte stays 0xAB.
struct Outputs {
  // Filling the whole object covers padding as well, which lets untouched() scan it as plain
  // bytes. It works as long as the members are plain data: one with a constructor or virtual
  // functions of its own would be overwritten.
  Outputs() { std::memset(this, 0xAB, sizeof *this); }
  bool untouched() const {
    // Unsigned char may alias any object. It also keeps 0xAB at 171, where a signed char would
    // hold a negative number and never compare equal.
    const auto* bytes = reinterpret_cast<const unsigned char*>(this);
    for (std::size_t i = 0; i < sizeof *this; ++i)
      if (bytes[i] != 0xAB) return false;
    return true;
  }
  // One member for each kind of output the table's calls write to. A new call with another output
  // type needs a member here to be covered by the byte scan.
  uint32_t count;
  const char* name;
  zarvex_viewer viewer;
  zarvex_stereo* stereo;
  zarvex_eye_view view;
  float matrix[16];
  zarvex_mesh* mesh;
  zarvex_mesh_data data;
  zarvex_lens_shader shader;
  zarvex_gaze* gaze;
  zarvex_gaze_state state;
  zarvex_tracker_settings settings;
  zarvex_tracker* tracker;
  zarvex_head_pose pose;
};

// Has no state of its own, since each row gets a fresh fixture object. What the rows share lives
// in the function-local statics below.
class ZarvexApiBadInput : public ::testing::TestWithParam<BadCall> {};

// Handles for the calls that need a good one; the table's calls may not change them. They live
// as long as the program.
zarvex_stereo* good() {
  // Created on first use and then shared by all the rows. A refused setter that still changed
  // something would show up in the viewport and eye checks at the end of the test body.
  static zarvex_stereo* stereo = nullptr;
  if (!stereo) zarvex_stereo_create(&kZarvex, &kPhone, &stereo);
  return stereo;
}
// A strong pincushion, whose picture corners the shader shows nowhere.
zarvex_stereo* folding() {
  static zarvex_stereo* stereo = nullptr;
  // The lens distance is the ordinary 55, so the coefficients alone set this viewer apart.
  // Creating the stereo has to succeed, because the mesh row expects ZARVEX_ERROR_UNSUPPORTED and
  // a null handle would give the null error instead.
  const zarvex_viewer lens{55.0f, -0.5f, 0.0f};
  if (!stereo) zarvex_stereo_create(&lens, &kPhone, &stereo);
  return stereo;
}
zarvex_gaze* goodGazeHandle() {
  static zarvex_gaze* gaze = nullptr;
  // The dwell of 2 is a good value, so the update rows that use this handle are refused for their
  // own argument.
  if (!gaze) zarvex_gaze_create(2.0f, &gaze);
  return gaze;
}

// A tracker fed one still sample at 1 s, with a frame at 2 s.
const zarvex_imu_sample kStill{1.0, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {-40.0f, 0.0f, 20.0f}};
// The rows lean on these two times. A sample at 1.0 repeats the last one, a sample at 0.5 precedes
// it, and a frame at 1.5 comes before the frame at 2.0. Times of 3.0 in the rows are good, which
// leaves the other argument as the reason for the refusal.
zarvex_tracker* goodTracker() {
  static zarvex_tracker* tracker = nullptr;
  if (!tracker) {
    zarvex_tracker_settings settings{};
    zarvex_tracker_settings_default(&settings);
    zarvex_tracker_create(&settings, &tracker);
    // Feeding an IMU sample also settles what kind of input this tracker takes, which the row that
    // offers it head matrices relies on.
    zarvex_tracker_add_imu_samples(tracker, &kStill, 1);
    zarvex_head_pose pose;
    // The pose goes to a local, not to outputs(), whose bytes have to stay as they were filled.
    zarvex_tracker_head_rotation(tracker, 2.0, &pose);
  }
  return tracker;
}
// Takes the sample by value so a row can write it as a braced list. The count of 1 matches the
// single object whose address is passed.
zarvex_status addSample(zarvex_imu_sample sample) {
  return zarvex_tracker_add_imu_samples(goodTracker(), &sample, 1);
}
zarvex_status addMatrix(float value, std::initializer_list<int> at) {
  // Starts from the identity at time 3.0, and the two trailing members are zeroed. Only the
  // entries listed in at are then spoilt: {5} changes one diagonal entry, {0, 5, 10} the whole
  // diagonal of the rotation part.
  zarvex_head_matrix_sample m{3.0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {}, {}};
  for (int i : at) m.matrix[i] = value;
  // Needs a tracker of its own: goodTracker() has had IMU samples and refuses matrices for that
  // reason, which would hide the reason under test.
  static zarvex_tracker* fresh = nullptr;
  if (!fresh) {
    zarvex_tracker_settings settings{1, 0, ZARVEX_AXES_PHONE_LANDSCAPE_LEFT};
    zarvex_tracker_create(&settings, &fresh);
  }
  return zarvex_tracker_add_head_matrices(fresh, &m, 1);
}
Outputs& outputs() {
  // Filled once, on first use, and never refilled between rows. An output written by one row
  // therefore stays visible to the rows after it.
  static Outputs o;
  return o;
}

// Takes plain integers so the rows can pass values outside 0 and 1. The axes type accepts a bare 7
// without a cast, which C++ would not allow for an enum.
zarvex_status createTracker(int32_t antiDrift, int32_t compass, zarvex_sensor_axes axes) {
  const zarvex_tracker_settings settings{antiDrift, compass, axes};
  return zarvex_tracker_create(&settings, &outputs().tracker);
}

// Each bad viewer and screen from here on spoils a single field and keeps good values in the rest,
// so a refusal can only come from that field.
const zarvex_viewer kNanLens{kNan, 0.55f, 0.55f};
const zarvex_viewer kNegativeLens{-1.0f, 0.55f, 0.55f};
const zarvex_viewer kInfiniteK{55.0f, kInf, 0.55f};
const zarvex_screen kEmptyScreen{0, 1080, 420.0f};
const zarvex_screen kNegativeHeight{1920, -1, 420.0f};
const zarvex_screen kNoDensity{1920, 1080, 0.0f};
const zarvex_screen kNanDensity{1920, 1080, kNan};

BadCall bad(const char* what, std::function<zarvex_status()> call, zarvex_status status,
            const char* function) {
  // The std::function arrives by value and is moved into the row, which saves copying the
  // callable.
  return BadCall{what, std::move(call), status, function};
}

const zarvex_status kNull = ZARVEX_ERROR_NULL_ARGUMENT;
const zarvex_status kInvalid = ZARVEX_ERROR_INVALID_ARGUMENT;

// Runs once for each row of the table: call, check status and text, check the outputs, then check
// that the shared stereo still answers as before.
TEST_P(ZarvexApiBadInput, GivesItsStatusAndATextAndWritesNothing) {
  const BadCall& c = GetParam();
  Outputs& o = outputs();
  // Guards against blaming this row for an earlier one. Since the buffer is not refilled, one
  // stray write makes this fail for later rows in the same process too, so look at the first
  // failing row.
  ASSERT_TRUE(o.untouched());
  EXPECT_EQ(c.call(), c.status);
  // Copied at once, because the successful zarvex_stereo_eye call further down empties the error
  // text.
  const std::string text = zarvex_last_error();
  // Searching backwards from position 0 can match only at the start, so this means "starts with".
  // The colon matters: zarvex_viewer_profile is also the beginning of zarvex_viewer_profile_name,
  // and without it the wrong call's text would pass.
  EXPECT_EQ(text.rfind(std::string(c.function) + ": ", 0), 0u) << text;
  // The 2 is the length of the colon and space, so at least one character must follow them.
  EXPECT_GT(text.size(), std::strlen(c.function) + 2) << "the text says why";
  EXPECT_TRUE(o.untouched()) << "an output was written";
  // The handles the bad calls were given still work as they did.
  zarvex_eye_view view{};
  ASSERT_EQ(zarvex_stereo_eye(good(), ZARVEX_EYE_LEFT, &view), ZARVEX_OK);
  // Catches a refused viewer or screen that was kept after all. The number agrees with a 1920 px
  // screen at 420 px per inch, which is 116.11 mm wide: (116.11 - 2 * 55) / 2 = 3.06 mm of margin,
  // and 3.06 / 116.11 = 0.0263.
  EXPECT_NEAR(view.viewport[0], 0.0263f, 1e-4f);
  // Catches a refused eye separation that was stored anyway: the rows try 0 and infinity on this
  // same handle.
  EXPECT_EQ(view.eye_from_head[0], -0.35f);
  EXPECT_STREQ(zarvex_last_error(), "");
}

// Each row becomes a test numbered by its position, so inserting a row in the middle renumbers
// those after it. A new row should have exactly one thing wrong with it, or the status will not
// tell which check refused it.
INSTANTIATE_TEST_SUITE_P(
    Calls, ZarvexApiBadInput,
    ::testing::Values(
        bad("profile count into NULL", [] { return zarvex_viewer_profile_count(nullptr); }, kNull,
            "zarvex_viewer_profile_count"),
        bad("profile name past the last",
            [] { return zarvex_viewer_profile_name(4, &outputs().name); }, kInvalid,
            "zarvex_viewer_profile_name"),
        bad("profile name into NULL", [] { return zarvex_viewer_profile_name(0, nullptr); }, kNull,
            "zarvex_viewer_profile_name"),
        bad("profile named NULL", [] { return zarvex_viewer_profile(nullptr, &outputs().viewer); },
            kNull, "zarvex_viewer_profile"),
        bad("profile of an unknown name",
            [] { return zarvex_viewer_profile("daydream", &outputs().viewer); },
            ZARVEX_ERROR_UNKNOWN_NAME, "zarvex_viewer_profile"),
        bad("profile name differing in case",
            [] { return zarvex_viewer_profile("Zarvex", &outputs().viewer); },
            ZARVEX_ERROR_UNKNOWN_NAME, "zarvex_viewer_profile"),
        bad("profile into NULL", [] { return zarvex_viewer_profile("zarvex", nullptr); }, kNull,
            "zarvex_viewer_profile"),
        bad("stereo without a viewer",
            [] { return zarvex_stereo_create(nullptr, &kPhone, &outputs().stereo); }, kNull,
            "zarvex_stereo_create"),
        bad("stereo without a screen",
            [] { return zarvex_stereo_create(&kZarvex, nullptr, &outputs().stereo); }, kNull,
            "zarvex_stereo_create"),
        bad("stereo into NULL", [] { return zarvex_stereo_create(&kZarvex, &kPhone, nullptr); },
            kNull, "zarvex_stereo_create"),
        bad("stereo with a lens distance not a number",
            [] { return zarvex_stereo_create(&kNanLens, &kPhone, &outputs().stereo); }, kInvalid,
            "zarvex_stereo_create"),
        bad("stereo with a negative lens distance",
            [] { return zarvex_stereo_create(&kNegativeLens, &kPhone, &outputs().stereo); },
            kInvalid, "zarvex_stereo_create"),
        bad("stereo with an infinite coefficient",
            [] { return zarvex_stereo_create(&kInfiniteK, &kPhone, &outputs().stereo); }, kInvalid,
            "zarvex_stereo_create"),
        bad("stereo on a screen 0 px wide",
            [] { return zarvex_stereo_create(&kZarvex, &kEmptyScreen, &outputs().stereo); },
            kInvalid, "zarvex_stereo_create"),
        bad("stereo on a screen of negative height",
            [] { return zarvex_stereo_create(&kZarvex, &kNegativeHeight, &outputs().stereo); },
            kInvalid, "zarvex_stereo_create"),
        bad("stereo on a screen of density 0",
            [] { return zarvex_stereo_create(&kZarvex, &kNoDensity, &outputs().stereo); },
            kInvalid, "zarvex_stereo_create"),
        bad("stereo on a screen of density not a number",
            [] { return zarvex_stereo_create(&kZarvex, &kNanDensity, &outputs().stereo); },
            kInvalid, "zarvex_stereo_create"),
        bad("set viewer on NULL", [] { return zarvex_stereo_set_viewer(nullptr, &kZarvex); }, kNull,
            "zarvex_stereo_set_viewer"),
        bad("set viewer to NULL", [] { return zarvex_stereo_set_viewer(good(), nullptr); }, kNull,
            "zarvex_stereo_set_viewer"),
        bad("set viewer to one not a number",
            [] { return zarvex_stereo_set_viewer(good(), &kNanLens); }, kInvalid,
            "zarvex_stereo_set_viewer"),
        bad("set screen on NULL", [] { return zarvex_stereo_set_screen(nullptr, &kPhone); }, kNull,
            "zarvex_stereo_set_screen"),
        bad("set screen to an empty one",
            [] { return zarvex_stereo_set_screen(good(), &kEmptyScreen); }, kInvalid,
            "zarvex_stereo_set_screen"),
        bad("eye separation on NULL", [] { return zarvex_stereo_set_eye_separation(nullptr, 1.0f); },
            kNull, "zarvex_stereo_set_eye_separation"),
        bad("eye separation 0", [] { return zarvex_stereo_set_eye_separation(good(), 0.0f); },
            kInvalid, "zarvex_stereo_set_eye_separation"),
        bad("eye separation infinite",
            [] { return zarvex_stereo_set_eye_separation(good(), kInf); }, kInvalid,
            "zarvex_stereo_set_eye_separation"),
        bad("field of view on NULL", [] { return zarvex_stereo_set_field_of_view(nullptr, 80.0f); },
            kNull, "zarvex_stereo_set_field_of_view"),
        bad("field of view 180", [] { return zarvex_stereo_set_field_of_view(good(), 180.0f); },
            kInvalid, "zarvex_stereo_set_field_of_view"),
        bad("field of view not a number",
            [] { return zarvex_stereo_set_field_of_view(good(), kNan); }, kInvalid,
            "zarvex_stereo_set_field_of_view"),
        bad("eye of NULL",
            [] { return zarvex_stereo_eye(nullptr, ZARVEX_EYE_LEFT, &outputs().view); }, kNull,
            "zarvex_stereo_eye"),
        bad("eye into NULL", [] { return zarvex_stereo_eye(good(), ZARVEX_EYE_RIGHT, nullptr); },
            kNull, "zarvex_stereo_eye"),
        bad("a third eye",
            [] { return zarvex_stereo_eye(good(), static_cast<zarvex_eye>(2), &outputs().view); },
            kInvalid, "zarvex_stereo_eye"),
        bad("projection of NULL",
            [] {
              return zarvex_stereo_projection(nullptr, ZARVEX_EYE_LEFT, 0.1f, 10.0f,
                                              outputs().matrix);
            },
            kNull, "zarvex_stereo_projection"),
        bad("projection into NULL",
            [] { return zarvex_stereo_projection(good(), ZARVEX_EYE_LEFT, 0.1f, 10.0f, nullptr); },
            kNull, "zarvex_stereo_projection"),
        bad("projection with near 0",
            [] {
              return zarvex_stereo_projection(good(), ZARVEX_EYE_LEFT, 0.0f, 10.0f,
                                              outputs().matrix);
            },
            kInvalid, "zarvex_stereo_projection"),
        bad("projection with far before near",
            [] {
              // Both planes are positive and finite, so only their order is wrong.
              return zarvex_stereo_projection(good(), ZARVEX_EYE_LEFT, 10.0f, 1.0f,
                                              outputs().matrix);
            },
            kInvalid, "zarvex_stereo_projection"),
        bad("projection with an infinite far plane",
            [] {
              // Infinity does lie beyond the near plane, so a check of order alone would accept
              // it. This row needs a check for finite values.
              return zarvex_stereo_projection(good(), ZARVEX_EYE_LEFT, 0.1f, kInf,
                                              outputs().matrix);
            },
            kInvalid, "zarvex_stereo_projection"),
        bad("projection of a third eye",
            [] {
              // Tries an eye below the valid values, where the zarvex_stereo_eye row tries one
              // above them.
              return zarvex_stereo_projection(good(), static_cast<zarvex_eye>(-1), 0.1f, 10.0f,
                                              outputs().matrix);
            },
            kInvalid, "zarvex_stereo_projection"),
        bad("mesh of NULL",
            [] {
              return zarvex_stereo_distortion_mesh(nullptr, ZARVEX_EYE_LEFT, 8, 8,
                                                   &outputs().mesh);
            },
            kNull, "zarvex_stereo_distortion_mesh"),
        bad("mesh into NULL",
            [] { return zarvex_stereo_distortion_mesh(good(), ZARVEX_EYE_LEFT, 8, 8, nullptr); },
            kNull, "zarvex_stereo_distortion_mesh"),
        bad("mesh of 0 columns",
            [] {
              return zarvex_stereo_distortion_mesh(good(), ZARVEX_EYE_LEFT, 0, 8, &outputs().mesh);
            },
            kInvalid, "zarvex_stereo_distortion_mesh"),
        bad("mesh of 0 rows",
            [] {
              return zarvex_stereo_distortion_mesh(good(), ZARVEX_EYE_LEFT, 8, 0, &outputs().mesh);
            },
            kInvalid, "zarvex_stereo_distortion_mesh"),
        bad("mesh of too many columns",
            [] {
              // The rows stay at 8, so the column count is the only reason to refuse.
              return zarvex_stereo_distortion_mesh(good(), ZARVEX_EYE_LEFT, 1025, 8,
                                                   &outputs().mesh);
            },
            kInvalid, "zarvex_stereo_distortion_mesh"),
        bad("mesh of a third eye",
            [] {
              return zarvex_stereo_distortion_mesh(good(), static_cast<zarvex_eye>(7), 8, 8,
                                                   &outputs().mesh);
            },
            kInvalid, "zarvex_stereo_distortion_mesh"),
        bad("mesh for coefficients that fold the picture",
            [] {
              // Each argument is acceptable by itself and the handle is a real one. What fails is
              // the mesh for these coefficients, hence a status other than the invalid-argument
              // one.
              return zarvex_stereo_distortion_mesh(folding(), ZARVEX_EYE_LEFT, 8, 8,
                                                   &outputs().mesh);
            },
            ZARVEX_ERROR_UNSUPPORTED, "zarvex_stereo_distortion_mesh"),
        bad("mesh data of NULL", [] { return zarvex_mesh_data_get(nullptr, &outputs().data); },
            kNull, "zarvex_mesh_data_get"),
        bad("lens shader of NULL",
            [] { return zarvex_stereo_lens_shader(nullptr, &outputs().shader); }, kNull,
            "zarvex_stereo_lens_shader"),
        bad("lens shader into NULL", [] { return zarvex_stereo_lens_shader(good(), nullptr); },
            kNull, "zarvex_stereo_lens_shader"),
        bad("gaze with a dwell of 0", [] { return zarvex_gaze_create(0.0f, &outputs().gaze); },
            kInvalid, "zarvex_gaze_create"),
        bad("gaze with a negative dwell", [] { return zarvex_gaze_create(-2.0f, &outputs().gaze); },
            kInvalid, "zarvex_gaze_create"),
        bad("gaze with a dwell not a number",
            [] { return zarvex_gaze_create(kNan, &outputs().gaze); }, kInvalid,
            "zarvex_gaze_create"),
        bad("gaze into NULL", [] { return zarvex_gaze_create(2.0f, nullptr); }, kNull,
            "zarvex_gaze_create"),
        bad("gaze update of NULL",
            [] { return zarvex_gaze_update(nullptr, 1, 0.016f, &outputs().state); }, kNull,
            "zarvex_gaze_update"),
        bad("gaze update into NULL",
            [] { return zarvex_gaze_update(goodGazeHandle(), 1, 0.016f, nullptr); }, kNull,
            "zarvex_gaze_update"),
        bad("gaze update with a negative frame time",
            [] { return zarvex_gaze_update(goodGazeHandle(), 1, -0.016f, &outputs().state); },
            kInvalid, "zarvex_gaze_update"),
        bad("gaze update with an infinite frame time",
            [] { return zarvex_gaze_update(goodGazeHandle(), 1, kInf, &outputs().state); },
            kInvalid, "zarvex_gaze_update"),
        bad("tracker settings into NULL", [] { return zarvex_tracker_settings_default(nullptr); },
            kNull, "zarvex_tracker_settings_default"),
        bad("tracker without settings",
            [] { return zarvex_tracker_create(nullptr, &outputs().tracker); }, kNull,
            "zarvex_tracker_create"),
        bad("tracker into NULL",
            [] {
              // Good settings, so the null output is the only thing wrong.
              const zarvex_tracker_settings settings{1, 0, ZARVEX_AXES_Z_UP};
              return zarvex_tracker_create(&settings, nullptr);
            },
            kNull, "zarvex_tracker_create"),
        bad("tracker with anti-drift 2", [] { return createTracker(2, 0, ZARVEX_AXES_Z_UP); },
            kInvalid, "zarvex_tracker_create"),
        bad("tracker with compass -1", [] { return createTracker(1, -1, ZARVEX_AXES_Z_UP); },
            kInvalid, "zarvex_tracker_create"),
        bad("tracker with unknown axes", [] { return createTracker(1, 0, 7); }, kInvalid,
            "zarvex_tracker_create"),
        bad("samples to NULL", [] { return zarvex_tracker_add_imu_samples(nullptr, &kStill, 1); },
            kNull, "zarvex_tracker_add_imu_samples"),
        bad("samples from NULL",
            [] { return zarvex_tracker_add_imu_samples(goodTracker(), nullptr, 1); }, kNull,
            "zarvex_tracker_add_imu_samples"),
        bad("a sample at a time not a number",
            [] { return addSample({kNan, {}, {1.0f, 0.0f, 0.0f}, {}}); }, kInvalid,
            "zarvex_tracker_add_imu_samples"),
        bad("a sample at the last one's time", [] { return addSample({1.0, {}, {}, {}}); },
            kInvalid, "zarvex_tracker_add_imu_samples"),
        bad("a sample before the last one", [] { return addSample({0.5, {}, {}, {}}); }, kInvalid,
            "zarvex_tracker_add_imu_samples"),
        bad("a sample with a gyroscope not a number",
            [] { return addSample({3.0, {0.0f, kNan, 0.0f}, {1.0f, 0.0f, 0.0f}, {}}); }, kInvalid,
            "zarvex_tracker_add_imu_samples"),
        bad("a sample with an infinite magnetometer",
            [] { return addSample({3.0, {}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -kInf}}); },
            kInvalid, "zarvex_tracker_add_imu_samples"),
        bad("head matrices to an IMU-fed tracker",
            [] {
              // An identity matrix at 3.0, later than the tracker's last frame at 2.0. Neither the
              // values nor the time can be the reason, which leaves the IMU samples the tracker
              // was fed before.
              zarvex_head_matrix_sample m{3.0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {}, {}};
              return zarvex_tracker_add_head_matrices(goodTracker(), &m, 1);
            },
            kInvalid, "zarvex_tracker_add_head_matrices"),
        bad("a head matrix with a value not a number", [] { return addMatrix(kNan, {5}); }, kInvalid,
            "zarvex_tracker_add_head_matrices"),
        bad("a head matrix too large for a rotation", [] { return addMatrix(3e38f, {0, 5, 10}); }, kInvalid,
            "zarvex_tracker_add_head_matrices"),
        bad("head rotation of NULL",
            [] { return zarvex_tracker_head_rotation(nullptr, 3.0, &outputs().pose); }, kNull,
            "zarvex_tracker_head_rotation"),
        bad("head rotation into NULL",
            [] { return zarvex_tracker_head_rotation(goodTracker(), 3.0, nullptr); }, kNull,
            "zarvex_tracker_head_rotation"),
        bad("head rotation at a time not a number",
            [] { return zarvex_tracker_head_rotation(goodTracker(), kNan, &outputs().pose); },
            kInvalid, "zarvex_tracker_head_rotation"),
        bad("head rotation before the last frame",
            [] { return zarvex_tracker_head_rotation(goodTracker(), 1.5, &outputs().pose); },
            kInvalid, "zarvex_tracker_head_rotation"),
        bad("recentring NULL", [] { return zarvex_tracker_recenter(nullptr); }, kNull,
            "zarvex_tracker_recenter"),
        bad("rotation matrix of NULL", [] { return zarvex_rotation_matrix(nullptr, outputs().matrix); },
            kNull, "zarvex_rotation_matrix"),
        bad("rotation matrix into NULL",
            [] {
              // The identity rotation, with the real part last as in pose.rotation.
              const float q[4] = {0, 0, 0, 1};
              return zarvex_rotation_matrix(q, nullptr);
            },
            kNull, "zarvex_rotation_matrix"),
        bad("rotation matrix of a zero quaternion",
            [] {
              // A quaternion of length zero cannot be normalised and stands for no rotation.
              const float q[4] = {0, 0, 0, 0};
              return zarvex_rotation_matrix(q, outputs().matrix);
            },
            kInvalid, "zarvex_rotation_matrix"),
        bad("rotation matrix of a quaternion not a number",
            [] {
              // One bad component beside a good real part, so looking at the last component alone
              // would miss it.
              const float q[4] = {0, kNan, 0, 1};
              return zarvex_rotation_matrix(q, outputs().matrix);
            },
            kInvalid, "zarvex_rotation_matrix")));

// A batch with one bad sample queues none of it; a tracker keeps the pose it had.
TEST(ZarvexApiTracker, ABadSampleLeavesTheWholeBatchOut) {
  zarvex_tracker_settings settings{};
  ASSERT_EQ(zarvex_tracker_settings_default(&settings), ZARVEX_OK);
  // The defaults matter for the numbers below: with the compass off, the heading comes from the
  // gyroscope alone.
  EXPECT_EQ(settings.anti_drift, 1);
  EXPECT_EQ(settings.compass, 0);
  zarvex_tracker* tracker = nullptr;
  ASSERT_EQ(zarvex_tracker_create(&settings, &tracker), ZARVEX_OK);
  // A head turning right at 90 deg/s about its up axis (the phone's x in landscape).
  const zarvex_imu_sample batch[] = {{0.0, {0, 0, 0}, {1, 0, 0}, {}},
                                     {0.5, {-90, 0, 0}, {1, 0, 0}, {}},
                                     {0.4, {-90, 0, 0}, {1, 0, 0}, {}}};
  // The third sample, at 0.4, steps back behind the one at 0.5. The first two are good by
  // themselves, so this shows that the batch is judged as a whole.
  EXPECT_EQ(zarvex_tracker_add_imu_samples(tracker, batch, 3), ZARVEX_ERROR_INVALID_ARGUMENT);
  // Samples are counted from 0, so the third one is "sample 2".
  EXPECT_NE(std::string(zarvex_last_error()).find("sample 2"), std::string::npos)
      << zarvex_last_error();
  zarvex_head_pose pose{};
  ASSERT_EQ(zarvex_tracker_head_rotation(tracker, 1.0, &pose), ZARVEX_OK);
  // Compared exactly: with no samples taken the pose is the identity, whose real part is 1. Had
  // the first two been queued, the frame at 1.0 would have turned the head.
  EXPECT_EQ(pose.rotation[3], 1.0f) << "nothing was queued";
  // The same first two samples are now accepted. That also shows the refused batch did not move
  // the last sample's time on to 0.5, since a sample at 0.0 would then come too late.
  ASSERT_EQ(zarvex_tracker_add_imu_samples(tracker, batch, 2), ZARVEX_OK);
  // Samples at or before the last frame's time are taken by the next frame.
  ASSERT_EQ(zarvex_tracker_head_rotation(tracker, 1.0, &pose), ZARVEX_OK);
  // The rate of the sample at 0.5 covers the interval leading up to it: 90 deg/s for 0.5 s gives
  // 45 degrees, and a negative x rate gives a positive yaw. The gap from 0.5 to the frame at 1.0
  // adds nothing, or the result would be near 90.
  EXPECT_NEAR(pose.yaw_deg, 45.0f, 0.5f);
  ASSERT_EQ(zarvex_tracker_recenter(tracker), ZARVEX_OK);
  // Asks for a later frame, because a time before the last frame is refused.
  ASSERT_EQ(zarvex_tracker_head_rotation(tracker, 1.1, &pose), ZARVEX_OK);
  // Component 1 is the turn about the vertical axis. A heading still at 45 degrees would leave
  // sin(22.5) = 0.38 here.
  EXPECT_NEAR(pose.rotation[1], 0.0f, 1e-6f) << "recentred on the head's heading";
  zarvex_tracker_destroy(tracker);
}

// Null counts as success for destroy, unlike the other calls, which answer it with the
// null-argument error. Callers can clean up without testing the handle first.
TEST(ZarvexApi, DestroyingNullDoesNothing) {
  EXPECT_EQ(zarvex_stereo_destroy(nullptr), ZARVEX_OK);
  EXPECT_EQ(zarvex_mesh_destroy(nullptr), ZARVEX_OK);
  EXPECT_EQ(zarvex_gaze_destroy(nullptr), ZARVEX_OK);
}

TEST(ZarvexApi, ErrorTextIsPerThread) {
  // Both arguments are bad here, a dwell of 0 and a null output, and the status shows that the
  // null is reported first.
  ASSERT_EQ(zarvex_gaze_create(0.0f, nullptr), ZARVEX_ERROR_NULL_ARGUMENT);
  const std::string mine = zarvex_last_error();
  std::string other = "unset";
  std::string otherAfterFailing;
  // The thread is joined in the same statement, so the strings it captures by reference outlive it
  // and its writes are complete before they are read below.
  std::thread([&] {
    // Has to come before any API call on this thread, otherwise it would not show the text a
    // thread starts with.
    other = zarvex_last_error();
    zarvex_viewer viewer;
    zarvex_viewer_profile("nothing", &viewer);
    otherAfterFailing = zarvex_last_error();
  }).join();
  EXPECT_EQ(other, "") << "another thread starts with no error";
  EXPECT_NE(otherAfterFailing.find("\"nothing\""), std::string::npos) << otherAfterFailing;
  EXPECT_EQ(zarvex_last_error(), mine) << "its failure leaves this thread's text alone";
}

TEST(ZarvexApi, DistortionMeshIsAGridOverThePictureDrawnInsideTheViewport) {
  Stereo stereo = makeStereo();
  zarvex_mesh* mesh = nullptr;
  ASSERT_EQ(zarvex_stereo_distortion_mesh(stereo.get(), ZARVEX_EYE_RIGHT, 4, 2, &mesh), ZARVEX_OK);
  zarvex_mesh_data data{};
  ASSERT_EQ(zarvex_mesh_data_get(mesh, &data), ZARVEX_OK);
  // 4 columns and 2 rows of cells share their borders, giving 5 by 3 = 15 vertices. Each of the 8
  // cells is two triangles, so 6 indices and 48 in all.
  ASSERT_EQ(data.vertex_count, 5u * 3u);
  ASSERT_EQ(data.index_count, 4u * 2u * 6u);
  // Checked before the winding test below, which follows the indices into the vertex array.
  for (uint32_t i = 0; i < data.index_count; ++i) ASSERT_LT(data.indices[i], data.vertex_count);
  // The middle vertex is the picture's centre, where the lens centre is: it does not move.
  const float* centre = data.vertices + (1 * 5 + 2) * 4;
  // A vertex is four floats: position x and y from -1 to 1, then picture u and v from 0 to 1. Row
  // 1, column 2 with 5 vertices to a row is vertex 7, which starts at float 28.
  EXPECT_FLOAT_EQ(centre[0], 0.0f);
  EXPECT_FLOAT_EQ(centre[1], 0.0f);
  EXPECT_FLOAT_EQ(centre[2], 0.5f);
  EXPECT_FLOAT_EQ(centre[3], 0.5f);
  // The barrel: the picture's edges are drawn inside the viewport, its corners pulled in most.
  const float* corner = data.vertices;
  EXPECT_EQ(corner[2], 0.0f);
  EXPECT_EQ(corner[3], 0.0f);
  // (about -0.59: the corner, sqrt 2 half-sides from the centre, lands 0.83 from it)
  EXPECT_GT(corner[0], -0.7f);
  const float* edge = data.vertices + (1 * 5 + 0) * 4;
  // Vertex 5 is the middle of the left edge. Its x must be nearer to -1 than the corner's, which
  // is what the barrel shape means here: the farther from the centre, the stronger the pull.
  EXPECT_LT(edge[0], corner[0]);
  for (uint32_t v = 0; v < data.vertex_count; ++v) {
    EXPECT_LT(std::abs(data.vertices[v * 4]), 1.0f);
    EXPECT_LT(std::abs(data.vertices[v * 4 + 1]), 1.0f);
  }
  // The first triangle turns counter-clockwise.
  auto p = [&](uint32_t i) { return data.vertices + data.indices[i] * 4; };
  // The cross product of two sides of the triangle, positive for a counter-clockwise turn with y
  // up. For (0,0), (1,0), (0,1) it gives 1 * 1 - 0 * 0 = 1.
  const float cross = (p(1)[0] - p(0)[0]) * (p(2)[1] - p(0)[1]) - (p(1)[1] - p(0)[1]) * (p(2)[0] - p(0)[0]);
  EXPECT_GT(cross, 0.0f);
  // Comes after the last read through data, and the variable mesh is free to take the next handle.
  EXPECT_EQ(zarvex_mesh_destroy(mesh), ZARVEX_OK);

  // Without correction the mesh is the plain grid.
  const zarvex_viewer flat{55.0f, 0.0f, 0.0f};
  // Changes the viewer on the same stereo, so the mesh built next also shows that the new
  // coefficients are picked up.
  ASSERT_EQ(zarvex_stereo_set_viewer(stereo.get(), &flat), ZARVEX_OK);
  ASSERT_EQ(zarvex_stereo_distortion_mesh(stereo.get(), ZARVEX_EYE_LEFT, 4, 2, &mesh), ZARVEX_OK);
  // The data has to be fetched again, since the earlier pointers described the destroyed mesh.
  ASSERT_EQ(zarvex_mesh_data_get(mesh, &data), ZARVEX_OK);
  for (uint32_t v = 0; v < data.vertex_count; ++v) {
    // Maps u from 0..1 to -1..1: u = 0.25 belongs at x = -0.5. With both coefficients 0, each
    // vertex must lie exactly where its picture point is.
    EXPECT_NEAR(data.vertices[v * 4], data.vertices[v * 4 + 2] * 2.0f - 1.0f, 1e-6f);
    EXPECT_NEAR(data.vertices[v * 4 + 1], data.vertices[v * 4 + 3] * 2.0f - 1.0f, 1e-6f);
  }
  zarvex_mesh_destroy(mesh);
}

TEST(ZarvexApi, LensShaderIsTheContentFoldersWithTheViewersCoefficients) {
  // The coefficients differ from each other and from the 0.55 of the profiles, so swapped fields
  // or leftover defaults would be noticed.
  const zarvex_viewer viewer{56.0f, 0.3f, 0.1f};
  Stereo stereo = makeStereo(viewer);
  zarvex_lens_shader shader{};
  ASSERT_EQ(zarvex_stereo_lens_shader(stereo.get(), &shader), ZARVEX_OK);
  auto file = engine::render::loadShaderSource(engine::render::defaultShaderFolder(), "lens_correction");
  // Stops here if the shader folder cannot be read, as the lines below reach into the result.
  ASSERT_TRUE(file);
  ASSERT_EQ(file->passes.size(), 1u);
  EXPECT_EQ(shader.fragment_source, file->passes[0].fragment);
  EXPECT_EQ(shader.vertex_source, engine::render::kStandardVertexShader);
  EXPECT_STREQ(shader.texture_uniform, "_MainTex");
  EXPECT_STREQ(shader.k_uniform, "_k");
  EXPECT_STREQ(shader.kcube_uniform, "_kcube");
  // A program looks its uniforms up by these names, so each has to occur in the source handed out
  // with them.
  for (const char* uniform : {shader.texture_uniform, shader.k_uniform, shader.kcube_uniform})
    EXPECT_NE(std::string(shader.fragment_source).find(uniform), std::string::npos) << uniform;
  EXPECT_EQ(shader.k, 0.3f);
  EXPECT_EQ(shader.kcube, 0.1f);
}

}  // namespace

// Samples without a magnetometer reading (all zeros) give no heading: with the compass on, the
// head turns as it does with the compass off, instead of being held to a heading of 0.
TEST(ZarvexApiTracker, ACompassWithoutAFieldDoesNotPull) {
  // One final yaw for each compass setting, indexed by the setting itself.
  float yaw[2] = {};
  for (int32_t compass = 0; compass <= 1; ++compass) {
    // Anti-drift stays on in both runs, so the compass is the only difference between them.
    const zarvex_tracker_settings settings{1, compass, ZARVEX_AXES_PHONE_LANDSCAPE_LEFT};
    zarvex_tracker* tracker = nullptr;
    ASSERT_EQ(zarvex_tracker_create(&settings, &tracker), ZARVEX_OK);
    zarvex_head_pose pose{};
    // 241 frames from 0 to 4 s. The three still seconds after the turn give a wrong pull towards
    // heading 0 time to show.
    for (int frame = 0; frame <= 4 * 60; ++frame) {
      // Divided afresh for each frame instead of adding up 1/60, so rounding does not build up.
      // The times still rise strictly, as the tracker demands of its samples.
      const double now = frame / 60.0;
      // A turn right at 90 deg/s in the first second, then still.
      const zarvex_imu_sample sample{now, {now < 1.0 ? -90.0f : 0.0f, 0, 0}, {1, 0, 0}, {0, 0, 0}};
      // The sample goes in before the frame with the same time, and that frame takes it. The next
      // sample is then later than both.
      ASSERT_EQ(zarvex_tracker_add_imu_samples(tracker, &sample, 1), ZARVEX_OK);
      ASSERT_EQ(zarvex_tracker_head_rotation(tracker, now, &pose), ZARVEX_OK);
    }
    yaw[compass] = pose.yaw_deg;
    zarvex_tracker_destroy(tracker);
  }
  // The samples at 1/60 to 59/60 s each add 1.5 degrees, about 88.5 in all. The tolerance of 2
  // leaves room for that last step.
  EXPECT_NEAR(yaw[0], 90.0f, 2.0f);
  // Exact on purpose: without a field the compass must not touch the result at all, and even a
  // slight pull would make the two runs differ.
  EXPECT_EQ(yaw[1], yaw[0]);
}
