// `zarvex track` as a developer runs it: the built program in a subprocess, fed synthetic
// recordings whose bias and motion are known, bad files, bad arguments, and the real recording of
// the shared test data.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/math.h"
#include "engine/render/png_file.h"
#include "sim/head_trajectory.h"
#include "sim/imu_recording.h"
#include "sim/imu_synthesis.h"
#include "tests/support/temp_folder.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child runs
// with the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TempFolder : testing_support::TempFolder {
  TempFolder() : testing_support::TempFolder("zarvex-track-test") {}
  std::string file(const std::string& name) const { return (path() / name).string(); }
};

// A file that cannot be opened gives the same empty string as an empty file, so callers that need
// to tell them apart check for existence themselves.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the text is flushed before a
  // subprocess opens the file.
  std::ofstream(path, std::ios::binary) << text;
}

// A final newline adds no empty last line: "a\nb\n" gives two lines, and an empty text gives none.
// `joinLines` puts a newline after every line, so the two together reproduce a text that ends in
// one.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

struct Outcome {
  int status = -1;  // the exit status, -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `zarvex track` with `args`, its standard output and error caught in files of `folder`.
Outcome runTrack(const TempFolder& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ZARVEX_PROGRAM, "track"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // The pointers are taken only after the last string is in place, since growing `argv` could move
  // the strings. `argv` must then stay alive and unchanged until the spawn.
  for (std::string& a : argv) cargv.push_back(a.data());
  // The spawned program finds the end of its arguments by this null pointer.
  cargv.push_back(nullptr);
  const std::string outPath = folder.file("stdout.txt");
  const std::string errPath = folder.file("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's descriptors 1 and 2 are opened on files, which take output of any length without
  // blocking, so the parent can simply wait and read afterwards. The names are the same for every
  // run in a folder, and O_TRUNC removes what the previous run left.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  // posix_spawn returns an error number instead of setting errno, and it takes the program as a
  // path without searching PATH.
  const int spawned = posix_spawn(&pid, ZARVEX_PROGRAM, &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Outcome outcome;
  if (spawned != 0) {
    // GoogleTest's fatal assertions need a function that returns void, so this records a failure
    // and returns an outcome whose status of -1 then fails the caller's check too.
    ADD_FAILURE() << "cannot start " << ZARVEX_PROGRAM;
    return outcome;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A program killed by a signal has no exit status and keeps the -1, which no test expects.
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  outcome.out = readFile(outPath);
  outcome.err = readFile(errPath);
  return outcome;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Gives the first line that matches, so a prefix has to be specific enough to single out the
// wanted line.
std::optional<std::string> lineStartingWith(const std::string& text, const std::string& prefix) {
  for (const std::string& line : splitLines(text))
    if (line.starts_with(prefix)) return line;
  return std::nullopt;
}

// The number that follows `label` in the summary line starting with `prefix`.
std::optional<double> figure(const std::string& text, const std::string& prefix,
                             const std::string& label) {
  // The label is searched for in the whole line, prefix included: with prefix "frames:" and label
  // "frames: ", the line "frames: 720" gives 720. strtod stops at the first character that does
  // not belong to the number, so a unit may follow. A missing line or label gives no value rather
  // than 0.
  const auto line = lineStartingWith(text, prefix);
  if (!line) return std::nullopt;
  const auto at = line->find(label);
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(line->c_str() + at + label.size(), nullptr);
}

// One still stretch as the summary prints it, with its begin and end in seconds.
struct StretchLine {
  double begin = 0.0;
  double end = 0.0;
  double drift = 0.0;  // deg/min
};

std::vector<StretchLine> stretchLines(const std::string& summary) {
  std::vector<StretchLine> out;
  for (const std::string& line : splitLines(summary)) {
    StretchLine s;
    // "0.00 .. 59.98 s (59.98 s): yaw drift 0.12 deg/min" fills in 0, 59.98 and 0.12. The length
    // in brackets is read with %*f, which stores nothing and is not counted, so a full match
    // returns 3. Other summary lines stop matching earlier and are passed over.
    if (std::sscanf(line.c_str(), " %lf .. %lf s (%*f s): yaw drift %lf deg/min", &s.begin,
                    &s.end, &s.drift) == 3)
      out.push_back(s);
  }
  return out;
}

// Compared as a whole line, so a renamed, added or reordered column fails `poseRows` before any
// number is read by its position.
constexpr const char* kPoseHeader =
    "time_s,quat_x,quat_y,quat_z,quat_w,euler_x_deg,euler_y_deg,euler_z_deg,rotationY_deg,"
    "gyroBias_deg_per_s";

// The rows of a poses file, ten numbers each, after checking its header.
std::vector<std::vector<double>> poseRows(const std::string& text) {
  std::vector<std::string> lines = splitLines(text);
  std::vector<std::vector<double>> rows;
  if (lines.empty() || lines.front() != kPoseHeader) {
    ADD_FAILURE() << "the poses do not start with their header";
    return rows;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<double> row;
    std::istringstream in(lines[i]);
    // std::stod throws when a field does not start with a number, and GoogleTest reports the
    // exception as a failure of the running test.
    for (std::string field; std::getline(in, field, ',');) row.push_back(std::stod(field));
    EXPECT_EQ(row.size(), 10u) << lines[i];
    rows.push_back(row);
  }
  return rows;
}

// Positions in a row of `kPoseHeader`. The jump to 8 passes over the three Euler angles in columns
// 5 to 7, which no test reads.
enum Column { kTime = 0, kQuatX, kQuatY, kQuatZ, kQuatW, kRotationY = 8, kGyroBias = 9 };

// A still, level head for `seconds` whose gyroscope reads `bias` deg/s about the head's up axis,
// with the synthesis's usual noise, in our own format.
std::string writeStillRecording(const TempFolder& folder, float bias, double seconds) {
  // Everything but the bias keeps its default, so the rate is 200 Hz and 60 seconds give 12001
  // samples, both ends included.
  sim::ImuSynthesisSettings settings;
  settings.gyroBias = {0.0f, bias, 0.0f};
  const sim::ImuRecording recording =
      sim::synthesizeRecording(sim::HeadTrajectory::still(), settings, seconds);
  const std::string path = folder.file("still.csv");
  EXPECT_TRUE(sim::writeImuCsv(path, recording.samples, recording.axes));
  return path;
}

// A gyroscope reading +b about the head's up axis looks like the head turning left, so the
// yaw (growing to the right) would drift at -b: the library's estimate and the rig's together
// come to -b.
TEST(TrackStillHead, BiasEstimateComesWithinTwoHundredthsOfTheGyroscopeBias) {
  TempFolder folder;
  for (const float bias : {0.3f, -0.8f, 1.5f}) {
    SCOPED_TRACE("gyroscope bias " + std::to_string(bias) + " deg/s");
    const std::string recording = writeStillRecording(folder, bias, 60.0);
    const std::string poses = folder.file("poses.csv");
    const Outcome run = runTrack(folder, {"--imu", recording, "--out", poses});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto last = figure(run.out, "bias estimate:", "last ");
    const auto library = figure(run.out, "sensor library's bias about the vertical:", "last ");
    ASSERT_TRUE(last && library) << run.out;
    EXPECT_NEAR(*last + *library, -bias, 0.02) << run.out;
    const auto rows = poseRows(readFile(poses));
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.back()[kGyroBias], *last, 1e-4);
    // The one still stretch holds its yaw once the bias is learned.
    const auto stretches = stretchLines(run.out);
    ASSERT_EQ(stretches.size(), 1u) << run.out;
    EXPECT_LT(std::abs(stretches[0].drift), 0.05 * std::abs(bias) * 60.0) << run.out;
  }
}

// A bias about the vertical beyond what the library learns from a still phone.
TEST(TrackStillHead, WithoutAntiDriftTheYawDriftsByBiasTimesTime) {
  TempFolder folder;
  const float bias = 4.0f;
  const std::string recording = writeStillRecording(folder, bias, 120.0);
  const std::string poses = folder.file("poses.csv");
  const Outcome run =
      runTrack(folder, {"--imu", recording, "--anti-drift", "off", "--out", poses,
                        "--still-below", "5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "anti-drift off: never recomputed")) << run.out;
  EXPECT_EQ(figure(run.out, "bias estimate:", "last "), 0.0) << run.out;

  const auto rows = poseRows(readFile(poses));
  ASSERT_FALSE(rows.empty());
  // Frames sample the recording's two minutes at 60 per second.
  EXPECT_NEAR(static_cast<double>(rows.size()), 120.0 * 60.0, 2.0);
  for (const auto& row : {rows[rows.size() / 4], rows[rows.size() / 2], rows.back()})
    EXPECT_NEAR(std::remainder(row[kRotationY] + bias * row[kTime], 360.0), 0.0, 0.5)
        << "at " << row[kTime] << " s";
  EXPECT_NEAR(std::remainder(rows.back()[kRotationY] + 480.0, 360.0), 0.0, 0.6);

  const auto stretches = stretchLines(run.out);
  ASSERT_EQ(stretches.size(), 1u) << run.out;
  EXPECT_NEAR(stretches[0].drift, -bias * 60.0, 2.0) << run.out;
}

// A still stretch begins while the head still settles and ends while the next turn starts, both
// slower than the stillness threshold; between them the head holds exactly. Only the steady part
// says how fast the yaw drifts: here not at all.
TEST(TrackStillHead, DriftIsTheSlopeOverTheSettledPartOfAStretch) {
  TempFolder folder;
  const auto head = sim::HeadTrajectory::fromKeyframes({{0.0, 0, 0, 0},
                                                        {1.0, 0, 0, 0},
                                                        {2.0, 90, 0, 0},
                                                        {2.8, 91.6, 0, 0},  // settling, 2 deg/s
                                                        {12.6, 91.6, 0, 0},
                                                        {13.0, 92.4, 0, 0},  // the next turn starts
                                                        {14.0, 180, 0, 0},
                                                        {17.0, 180, 0, 0}});
  ASSERT_TRUE(head);
  const sim::ImuRecording recording =
      sim::synthesizeRecording(*head, sim::exactImuSettings(), 17.0);
  const std::string path = folder.file("settling.csv");
  ASSERT_TRUE(sim::writeImuCsv(path, recording.samples, recording.axes));
  const Outcome run = runTrack(folder, {"--imu", path, "--anti-drift", "off"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto stretches = stretchLines(run.out);
  ASSERT_EQ(stretches.size(), 1u) << run.out;
  // Within a quarter second of a turn, the half second around a sample holds some of it, so
  // the sample is not steady.
  EXPECT_NEAR(stretches[0].begin, 2.25, 0.05) << run.out;
  EXPECT_NEAR(stretches[0].end, 12.75, 0.05) << run.out;
  // Half a second in and at its end, the yaw lies about 1.4 degrees apart: 7.7 deg/min over the
  // 10.5 s between. What is left is the library's filter settling after the turn, a fiftieth
  // of a degree.
  EXPECT_LT(std::abs(stretches[0].drift), 0.25) << run.out;
  const auto window = figure(run.out, "  2.", "slope over ");
  ASSERT_TRUE(window) << run.out;
  EXPECT_NEAR(*window, 3.25, 0.05) << run.out;
  // The last stretch, 2.75 s, leaves 1.25 s once settled and before its end.
  EXPECT_TRUE(contains(run.out, "too short to measure the yaw drift")) << run.out;
}

// Turns in yaw, pitch and roll between still moments, read by exact sensors.
sim::HeadTrajectory movingHead() {
  // The first number of each row is the time in seconds. The pose repeats over 0 to 1, 4 to 5, 7
  // to 8 and 9 to 12 s, which are the still moments. The first turn covers 90 degrees in two
  // seconds, 45 deg/s on average.
  return *sim::HeadTrajectory::fromKeyframes({{0.0, 0, 0, 0},
                                              {1.0, 0, 0, 0},
                                              {3.0, 90, 0, 0},
                                              {4.0, 90, 20, 0},
                                              {5.0, 90, 20, 0},
                                              {7.0, -45, -10, 15},
                                              {8.0, -45, -10, 15},
                                              {9.0, 30, 5, -10},
                                              {12.0, 30, 5, -10}});
}

// The truth of `trajectory` at the recording's sample times, seen through a body frame and a
// world frame of its own, and stamped `shift` seconds later.
std::string truthText(const sim::HeadTrajectory& trajectory, const sim::ImuRecording& recording,
                      const glm::dquat& world, const glm::dquat& body, double shift) {
  std::string text = "time_s,quat_x,quat_y,quat_z,quat_w\n";
  char line[160];
  for (const sim::ImuSample& s : recording.samples) {
    // Multiplying on the left changes the world frame and on the right the body frame. Both
    // factors are the same for every sample, so they change how the motion is expressed but not
    // the motion itself.
    const glm::dquat q = world * trajectory.rotationAt(s.time) * body;
    // Only the time stamp is shifted, while the pose is still that of `s.time`: with a shift of
    // 0.5 the pose of 1.0 s is written at 1.5 s.
    std::snprintf(line, sizeof line, "%.9f,%.12f,%.12f,%.12f,%.12f\n", s.time + shift, q.x, q.y,
                  q.z, q.w);
    text += line;
  }
  return text;
}

// Keeps the trajectory together with the recording made from it, so that a truth file can be
// computed from the very motion that was recorded.
struct MovingRecording {
  sim::HeadTrajectory trajectory = movingHead();
  sim::ImuRecording recording;
  std::string path;
};

MovingRecording writeMovingRecording(const TempFolder& folder) {
  MovingRecording out;
  // Twelve seconds reach exactly to the trajectory's last keyframe. Without bias and noise the
  // recorded rates integrate back to the trajectory, so an error in the replay is not the
  // sensors'.
  out.recording = sim::synthesizeRecording(out.trajectory, sim::exactImuSettings(), 12.0);
  out.path = folder.file("moving.csv");
  EXPECT_TRUE(sim::writeImuCsv(out.path, out.recording.samples, out.recording.axes));
  return out;
}

// The recording's own truth in the scene's frames, stamped `shift` seconds later.
std::string writeSceneTruth(const TempFolder& folder, const MovingRecording& moving,
                            double shift) {
  const glm::dquat identity(1.0, 0.0, 0.0, 0.0);
  const std::string truth = folder.file("truth.csv");
  writeFile(truth, truthText(moving.trajectory, moving.recording, identity, identity, shift));
  return truth;
}

TEST(TrackTruth, TheSyntheticTruthItselfGivesNoErrorInAnyBodyOrWorldFrame) {
  TempFolder folder;
  const MovingRecording moving = writeMovingRecording(folder);
  const glm::dquat identity(1.0, 0.0, 0.0, 0.0);
  const glm::dquat tilted = glm::angleAxis(0.7, glm::normalize(glm::dvec3(1.0, 2.0, -0.5)));
  const glm::dquat turned = glm::angleAxis(-2.1, glm::normalize(glm::dvec3(0.3, -1.0, 0.8)));
  struct Case {
    const char* name;
    glm::dquat world;
    glm::dquat body;
  };
  for (const Case& c : {Case{"the scene's frames", identity, identity},
                        Case{"another body frame", identity, tilted},
                        Case{"other body and world frames", turned, tilted}}) {
    SCOPED_TRACE(c.name);
    const std::string truth = folder.file("truth.csv");
    writeFile(truth, truthText(moving.trajectory, moving.recording, c.world, c.body, 0.0));
    // With the defaults: the steady turns' rates are not taken for drift.
    const Outcome run = runTrack(folder, {"--imu", moving.path, "--truth", truth});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto median = figure(run.out, "truth: median error", "error ");
    const auto p95 = figure(run.out, "truth: median error", "percentile ");
    const auto compared = figure(run.out, "truth: median error", "deg (");
    ASSERT_TRUE(median && p95 && compared) << run.out;
    EXPECT_LT(*median, 0.01) << run.out;
    EXPECT_LT(*p95, 0.01) << run.out;
    // Every frame of the twelve seconds has a truth.
    EXPECT_NEAR(*compared, 12.0 * 60.0, 2.0) << run.out;
  }
}

// The picture of a run against its truth: its size, the curves in their colours, the still
// stretch (9 to 12 s) shaded, and a file it must not overwrite refused.
TEST(TrackPlot, DrawsTheRunAgainstItsTruthWithTheStillStretchShaded) {
  TempFolder folder;
  const MovingRecording moving = writeMovingRecording(folder);
  // Half a second late, so that the truth's curve shows beside the head's.
  const std::string truth = writeSceneTruth(folder, moving, 0.5);
  const std::string png = folder.file("run.png");
  const Outcome run = runTrack(folder, {"--imu", moving.path, "--truth", truth, "--plot", png});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto picture = engine::render::readPng(png);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 1600);
  EXPECT_EQ(picture->height(), 1000);
  const auto count = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b, int x0, int x1) {
    int n = 0;
    const auto px = picture->pixels();
    for (int y = 0; y < picture->height(); ++y)
      for (int x = x0; x < x1; ++x) {
        const std::size_t i = 4 * (static_cast<std::size_t>(y) * 1600 + x);
        n += px[i] == r && px[i + 1] == g && px[i + 2] == b ? 1 : 0;
      }
    return n;
  };
  // The time axis runs from the first frame (0 s) at x = 90 to 12 s at x = 1570.
  const auto xAt = [](double t) { return static_cast<int>(90 + t / 12.0 * 1480); };
  const std::uint8_t shade[] = {230, 235, 245};  // the still colour (0.90, 0.92, 0.96)
  EXPECT_GT(count(shade[0], shade[1], shade[2], xAt(9.3), xAt(11.8)), 10000);
  EXPECT_EQ(count(shade[0], shade[1], shade[2], xAt(1.5), xAt(8.5)), 0);
  EXPECT_GT(count(31, 97, 204, 0, 1600), 1000);  // the head (0.12, 0.38, 0.80)
  EXPECT_GT(count(242, 140, 26, 0, 1600), 1000);  // the truth (0.95, 0.55, 0.10)
  EXPECT_GT(count(204, 38, 38, 0, 1600), 1000);   // the error (0.80, 0.15, 0.15)

  const Outcome refused = runTrack(folder, {"--imu", moving.path, "--plot", moving.path});
  EXPECT_EQ(refused.status, 2);
  EXPECT_TRUE(contains(refused.err, "--plot must not name")) << refused.err;
}

TEST(TrackTruth, TheOffsetShiftsTheTruthOntoTheRecordingsClock) {
  TempFolder folder;
  const MovingRecording moving = writeMovingRecording(folder);
  // A truth whose clock runs 0.5 s ahead of the recording's.
  const std::string truth = writeSceneTruth(folder, moving, 0.5);
  const std::vector<std::string> base = {"--imu", moving.path, "--anti-drift", "off",
                                         "--truth", truth};

  const Outcome unshifted = runTrack(folder, base);
  ASSERT_EQ(unshifted.status, 0) << unshifted.err;
  const auto p95Unshifted = figure(unshifted.out, "truth: median error", "percentile ");
  ASSERT_TRUE(p95Unshifted) << unshifted.out;
  EXPECT_GT(*p95Unshifted, 5.0) << unshifted.out;

  std::vector<std::string> args = base;
  args.insert(args.end(), {"--truth-offset", "-0.5"});
  const Outcome shifted = runTrack(folder, args);
  ASSERT_EQ(shifted.status, 0) << shifted.err;
  const auto p95Shifted = figure(shifted.out, "truth: median error", "percentile ");
  ASSERT_TRUE(p95Shifted) << shifted.out;
  EXPECT_LT(*p95Shifted, 0.01) << shifted.out;
  EXPECT_TRUE(contains(shifted.out, "truth shifted by -0.500 s")) << shifted.out;
}

// Three seconds of a still head at 100 Hz read by exact sensors, in our own format: line 1 the
// axes comment, line 2 the header, samples from line 3 on.
std::vector<std::string> baseRecordingLines(const TempFolder& folder) {
  // The result has 303 lines: two of heading and 301 samples. Sample k is at k / 100 s, on line k
  // + 3 and thus at index k + 2, which is how the tests work out the times and line numbers they
  // expect.
  sim::ImuSynthesisSettings settings = sim::exactImuSettings();
  settings.rateHz = 100.0;
  const sim::ImuRecording recording =
      sim::synthesizeRecording(sim::HeadTrajectory::still(), settings, 3.0);
  const std::string path = folder.file("base.csv");
  EXPECT_TRUE(sim::writeImuCsv(path, recording.samples, recording.axes));
  return splitLines(readFile(path));
}

// Fields count from 1, as in the program's messages: replacing field 2 of "a,b,c" with "x" gives
// "a,x,c". A number past the last field makes `at` throw, so a mistaken test case does not pass
// unnoticed.
std::string replaceField(const std::string& line, int field, const std::string& value) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  fields.at(static_cast<std::size_t>(field - 1)) = value;
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
  return out;
}

TEST(TrackBadInput, BadLinesAreNamedAndSkippedAndAJumpSplitsTheRun) {
  TempFolder folder;
  const std::vector<std::string> base = baseRecordingLines(folder);
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*edit)(std::vector<std::string>& lines);
    // Starts with the comma that follows the quoted file name, since the check below puts the path
    // in front of it.
    const char* message;  // in the error output, naming the line
    const char* skipped;  // in the summary
    int runs;
  };
  const Case cases[] = {
      {"a field that is not a number",
       [](auto& l) { l[9] = replaceField(l[9], 3, "abc"); },
       ", line 10: field 3 (\"abc\") is not a number; the line is skipped", "1 line skipped", 1},
      {"a field that is not finite", [](auto& l) { l[11] = replaceField(l[11], 5, "nan"); },
       ", line 12: field 5 (\"nan\") is not a finite number; the line is skipped",
       "1 line skipped", 1},
      {"an infinite time", [](auto& l) { l[4] = replaceField(l[4], 1, "inf"); },
       ", line 5: field 1 (\"inf\") is not a finite number", "1 line skipped", 1},
      {"a line with a field missing",
       [](auto& l) { l[6] = l[6].substr(0, l[6].rfind(',')); },
       ", line 7: it has 9 fields where 10 are expected", "1 line skipped", 1},
      {"a time that goes backwards",
       [](auto& l) { l[19] = replaceField(l[19], 1, "0.05"); },
       ", line 20: the time 0.05 s is not after the previous sample's", "1 line skipped", 1},
      {"a time that jumps by more than 1 s",
       [](auto& l) {
         for (std::size_t i = 149; i < l.size(); ++i) {
           const double t = std::stod(l[i].substr(0, l[i].find(','))) + 5.0;
           l[i] = replaceField(l[i], 1, std::to_string(t));
         }
       },
       ", line 150: the time jumps 5.01 s past the previous sample; a new segment starts here",
       "0 lines skipped", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits its own copy, so that one case's damage does not reach the next.
    std::vector<std::string> lines = base;
    c.edit(lines);
    const std::string path = folder.file("bad.csv");
    writeFile(path, joinLines(lines));
    const Outcome run = runTrack(folder, {"--imu", path});
    // A bad line is reported but is no failure: the replay goes on with the remaining samples and
    // exits with 0.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "IMU recording \"" + path + "\"" + c.message)) << run.err;
    EXPECT_TRUE(contains(run.out, c.skipped)) << run.out;
    if (c.runs == 1) {
      EXPECT_FALSE(contains(run.out, "run 1 of")) << run.out;
      EXPECT_TRUE(lineStartingWith(run.out, "frames:")) << run.out;
    } else {
      EXPECT_TRUE(contains(run.out, "in 2 runs")) << run.out;
      // Each run is replayed and summed up on its own, on the recording's clock.
      EXPECT_TRUE(contains(run.out, "run 1 of 2: 0.00 .. 1.46 s")) << run.out;
      EXPECT_TRUE(contains(run.out, "run 2 of 2: 6.47 .. 8.00 s")) << run.out;
    }
  }
}

TEST(TrackBadInput, AFileThatCannotBeUsedStopsTheReplayWithItsReason) {
  TempFolder folder;
  std::vector<std::string> wrongHeader = baseRecordingLines(folder);
  // Only the unit in one column name differs. The header must match exactly, so that values in
  // radians are not taken for degrees.
  wrongHeader[1] = replaceField(wrongHeader[1], 2, "gyro_x_rad_per_s");
  std::vector<std::string> headerOnly = baseRecordingLines(folder);
  // Leaves the axes comment and the header, which are valid, with no sample after them.
  headerOnly.resize(2);
  const std::string ours = folder.file("ours.csv");
  writeFile(ours, joinLines(baseRecordingLines(folder)));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Cases without lines use a path whose state is already settled: `ours` was written above and
    // `missing` never is.
    std::optional<std::vector<std::string>> lines;  // written to "file.csv" when given
    const char* message;
  };
  const std::string file = folder.file("file.csv");
  const std::string missing = folder.file("missing.csv");
  const Case cases[] = {
      {"a file that does not exist", {"--imu", missing}, std::nullopt,
       "cannot be read (No such file or directory)"},
      {"a header that does not match", {"--imu", file}, wrongHeader,
       ", line 2: the header does not match"},
      {"our header where the xio one is asked for", {"--imu", ours, "--format", "xio"},
       std::nullopt, ", line 2: the header does not match; expected \"Time (s),Gyroscope X"},
      {"no samples at all", {"--imu", file}, headerOnly, "\": there are no samples in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lines) writeFile(file, joinLines(*c.lines));
    const std::string poses = folder.file("poses.csv");
    std::vector<std::string> args = c.args;
    // Every case asks for a poses file, so that the check below can show that a failed run leaves
    // none behind.
    args.insert(args.end(), {"--out", poses});
    const Outcome run = runTrack(folder, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    // The reason goes to standard error only; standard output stays empty, with no partial
    // summary.
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(poses));
  }

  // The recording is good here and only the output's folder is absent, so the failure comes from
  // opening the poses file.
  const Outcome unwritable =
      runTrack(folder, {"--imu", ours, "--out", folder.file("no-such-folder/poses.csv")});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_TRUE(contains(unwritable.err, "poses.csv\": cannot be written")) << unwritable.err;
  EXPECT_EQ(unwritable.out, "");
}

TEST(TrackBadInput, TruthFilesFollowTheSameRules) {
  TempFolder folder;
  const std::string recording = folder.file("rec.csv");
  writeFile(recording, joinLines(baseRecordingLines(folder)));
  const std::string truth = folder.file("truth.csv");

  writeFile(truth, "time,qx,qy,qz,qw\n0,0,0,0,1\n");
  Outcome run = runTrack(folder, {"--imu", recording, "--truth", truth});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "truth \"" + truth + "\", line 1: the header does not match"))
      << run.err;

  writeFile(truth,
            "# from the tracker under test\ntime_s,quat_x,quat_y,quat_z,quat_w\n0,0,0,0,1\n"
            "1,0,0,0,0\n1.5,0,x,0,1\n2,0,0,0,1\n1.9,0,0,0,1\n3,0,0,0,2\n");
  run = runTrack(folder, {"--imu", recording, "--truth", truth});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.err, ", line 4: the quaternion is zero; the line is skipped"))
      << run.err;
  EXPECT_TRUE(contains(run.err, ", line 5: field 3 (\"x\") is not a number")) << run.err;
  EXPECT_TRUE(contains(run.err, ", line 7: the time 1.9 s is not after the previous sample's"))
      << run.err;
  EXPECT_TRUE(contains(run.out, "truth: " + truth + ": 3 samples, 3 lines skipped")) << run.out;
  // A still head against a still truth (the last quaternion is normalised).
  EXPECT_EQ(figure(run.out, "truth: median error", "percentile "), 0.0) << run.out;

  // A valid truth that starts at 100 s, long after the recording's end at 3 s. Nothing can be
  // compared, which the summary says, and the exit status is still 0.
  writeFile(truth, "time_s,quat_x,quat_y,quat_z,quat_w\n100,0,0,0,1\n101,0,0,0,1\n");
  run = runTrack(folder, {"--imu", recording, "--truth", truth});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "truth: no frame lies within the truth's time span")) << run.out;
}

TEST(TrackArguments, BadArgumentsExitWithTwoAndThePointerToHelp) {
  TempFolder folder;
  const std::string recording = folder.file("rec.csv");
  writeFile(recording, joinLines(baseRecordingLines(folder)));
  struct Case {
    std::vector<std::string> args;
    const char* problem;
  };
  const Case cases[] = {
      {{}, "--imu FILE is missing"},
      {{"--imu"}, "--imu: 1 required FILE missing"},
      {{"--imu", recording, "--speed", "2"}, "not expected: --speed 2"},
      {{"--imu", recording, "--imu", recording}, "--imu: At Most 1 required but received 2"},
      {{"--imu", recording, "--format", "json"}, "--format must be xio or csv"},
      {{"--imu", recording, "--anti-drift", "yes"}, "--anti-drift must be on or off"},
      {{"--imu", recording, "--compass=maybe"}, "--compass must be on or off"},
      {{"--imu", recording, "--fps", "0"}, "--fps must be a number above 0 and at most 1000"},
      {{"--imu", recording, "--fps", "60x"}, "--fps must be a number"},
      {{"--imu", recording, "--fps", "nan"}, "--fps must be a number"},
      {{"--imu", recording, "--fps", "5000"}, "--fps must be a number"},
      {{"--imu", recording, "--truth-offset", "1"}, "--truth-offset needs --truth"},
      {{"--imu", recording, "--truth", recording, "--truth-offset", "soon"},
       "--truth-offset must be a number of seconds"},
      {{"--imu", recording, "--still-below", "-1"}, "--still-below must be a number"},
      {{"--imu", recording, "--out", ""}, "--out needs a file name"},
      {{"--imu", recording, "--out", recording}, "--out must not name the recording or the truth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Outcome run = runTrack(folder, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, "zarvex track: ")) << run.err;
    EXPECT_TRUE(contains(run.err, c.problem)) << run.err;
    EXPECT_TRUE(contains(run.err, "`zarvex track --help` lists the options.")) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST(TrackArguments, HelpExplainsTheCommandAndTheFileFormats) {
  TempFolder folder;
  const Outcome run = runTrack(folder, {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.out, "usage: zarvex track --imu FILE")) << run.out;
  EXPECT_TRUE(contains(run.out, "time_s,gyro_x_deg_per_s")) << run.out;
  EXPECT_TRUE(contains(run.out, "rotationY_deg,gyroBias_deg_per_s")) << run.out;
  EXPECT_TRUE(contains(run.out, "time_s,quat_x,quat_y,quat_z,quat_w")) << run.out;
}

TEST(TrackOutput, FramesOnStandardOutputSendTheSummaryToStandardError) {
  TempFolder folder;
  const std::string recording = folder.file("rec.csv");
  writeFile(recording, joinLines(baseRecordingLines(folder)));
  // With "-" the poses take standard output, so the summary has to go elsewhere for the output to
  // remain a readable CSV file; a summary line among the rows would make `poseRows` fail.
  const Outcome run = runTrack(folder, {"--imu", recording, "--out", "-", "--fps", "30"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = poseRows(run.out);
  // Three seconds at 30 frames a second, times on the recording's clock.
  EXPECT_NEAR(static_cast<double>(rows.size()), 90.0, 1.0);
  ASSERT_FALSE(rows.empty());
  // The first frame comes after the recording's start but less than one frame time (1/30 s) later,
  // and the last one reaches the end at 3 s.
  EXPECT_GT(rows.front()[kTime], 0.0);
  EXPECT_LT(rows.front()[kTime], 1.0 / 30.0);
  EXPECT_GE(rows.back()[kTime], 3.0);
  // The nested hypot calls give the length of the four-part quaternion, which is 1 for a rotation.
  for (const auto& row : rows)
    EXPECT_NEAR(std::hypot(std::hypot(row[kQuatX], row[kQuatY]),
                           std::hypot(row[kQuatZ], row[kQuatW])),
                1.0, 1e-5);
  EXPECT_TRUE(contains(run.err, "replay: anti-drift on, compass off, 30 fps")) << run.err;
  // The count in the summary must be the number of rows written, so the two outputs describe the
  // same frames.
  EXPECT_TRUE(lineStartingWith(run.err, "frames: " + std::to_string(rows.size()))) << run.err;
}

std::optional<std::string> sharedRecording() {
  const char* root = std::getenv("ZARVEX_SHARED_DATA");
  // An unset variable, an empty one and a folder without the recording all give no value, and the
  // tests that need the file then skip instead of failing.
  if (!root || !*root) return std::nullopt;
  const fs::path path = fs::path(root) / "imu" / "imu_recording_xio.csv";
  if (!fs::is_regular_file(path)) return std::nullopt;
  return path.string();
}

TEST(TrackRealRecording, ReplaysEndToEndWithAntiDriftOnAndOff) {
  const auto recording = sharedRecording();
  if (!recording)
    GTEST_SKIP() << "The shared test data (ZARVEX_SHARED_DATA/imu) is absent; skipped.";
  TempFolder folder;
  for (const char* antiDrift : {"on", "off"}) {
    SCOPED_TRACE(std::string("anti-drift ") + antiDrift);
    const std::string poses = folder.file("poses.csv");
    const Outcome run =
        runTrack(folder, {"--imu", *recording, "--anti-drift", antiDrift, "--out", poses});
    ASSERT_EQ(run.status, 0) << run.err;
    std::printf("zarvex track --anti-drift %s:\n%s\n", antiDrift, run.out.c_str());
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(contains(run.out, "13514 samples, 0 lines skipped")) << run.out;
    EXPECT_TRUE(lineStartingWith(run.out, "length: 135.33 s")) << run.out;
    const auto frames = figure(run.out, "frames:", "frames: ");
    ASSERT_TRUE(frames);
    EXPECT_NEAR(*frames, 135.33 * 60.0, 2.0);
    EXPECT_EQ(poseRows(readFile(poses)).size(), static_cast<std::size_t>(*frames));
    // The recording's still moments: the start, three pauses between turns, the long end (a
    // knock at 116 s splits it in two). The sensor library holds the heading of a still phone,
    // and the rig's ring learns nothing from the first frame of a turn, so neither drifts.
    const auto stretches = stretchLines(run.out);
    EXPECT_GE(stretches.size(), 5u) << run.out;
    for (const StretchLine& s : stretches) EXPECT_LT(std::abs(s.drift), 0.1) << run.out;
    const auto last = figure(run.out, "bias estimate:", "last ");
    ASSERT_TRUE(last);
    EXPECT_LT(std::abs(*last), 0.1);
  }
}

// The field of 101.8 .. 116.1 s is disturbed: named, and it does not drag the still head.
TEST(TrackRealRecording, WithTheCompassTheDisturbedFieldIsNamedAndDoesNotTurnTheHead) {
  const auto recording = sharedRecording();
  if (!recording)
    GTEST_SKIP() << "The shared test data (ZARVEX_SHARED_DATA/imu) is absent; skipped.";
  TempFolder folder;
  const std::string poses = folder.file("poses.csv");
  const Outcome run = runTrack(folder, {"--imu", *recording, "--compass", "on", "--out", poses});
  ASSERT_EQ(run.status, 0) << run.err;
  std::printf("zarvex track --compass on:\n%s\n", run.out.c_str());
  ASSERT_TRUE(lineStartingWith(run.out, "compass: more than 30 deg off")) << run.out;
  bool namesTheDisturbance = false;
  for (const std::string& line : splitLines(run.out)) {
    double begin = 0.0, end = 0.0, largest = 0.0;
    if (std::sscanf(line.c_str(), " %lf .. %lf s: up to %lf deg", &begin, &end, &largest) == 3 &&
        begin <= 106.0 && end >= 115.0 && largest > 120.0)
      namesTheDisturbance = true;
  }
  EXPECT_TRUE(namesTheDisturbance) << run.out;
  const auto pulled = figure(run.out, "compass pull:", "sat up to ");
  ASSERT_TRUE(pulled) << run.out;
  EXPECT_LT(*pulled, 5.0);
  double lowest = 1e9, highest = -1e9, yaw = 0.0, previous = 0.0;
  bool inside = false;
  for (const auto& row : poseRows(readFile(poses))) {
    if (row[kTime] < 101.0) continue;
    yaw += inside ? engine::deltaAngle(static_cast<float>(previous),
                                       static_cast<float>(row[kRotationY]))
                  : 0.0;
    previous = row[kRotationY];
    inside = true;
    lowest = std::min(lowest, yaw);
    highest = std::max(highest, yaw);
  }
  ASSERT_TRUE(inside);
  std::printf("compass on: the head's yaw moved over %.2f deg from 101 s to the end\n",
              highest - lowest);
  EXPECT_LT(highest - lowest, 5.0);
}

}  // namespace
