// `zarvex track`: replays a recording of a phone's inertial sensors through the simulated maker's
// sensor library and the rig's head update, frame by frame, and measures what the head did: the
// bias estimate, the yaw drift where the recording holds still, and, against a truth, the error.
// It is how a change to the drift correction is checked on real data, and compared with other
// trackers.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "app/command.h"
#include "app/track_plot.h"
#include "app/track_replay.h"
#include "app/track_summary.h"
#include "app/track_truth.h"
#include "content/tools/command_line.h"
#include "engine/log.h"
#include "engine/output_target.h"
#include "sim/imu_recording.h"
// vr/vr_camera.h needs the complete Object type before it.
#include "engine/object.h"
#include "vr/vr_camera.h"

namespace {

constexpr const char* kProgram = "zarvex track";

constexpr const char* kUsage = "zarvex track --imu FILE [options]";

constexpr const char* kDescription = R"(Replays an IMU recording through the simulated maker's sensor library and the rig's head
update (yaw integration, bias ring, compass pull), on a stepped clock, the samples handed to
the library by their timestamps between frames. Prints a summary; --out writes every frame.)";

constexpr const char* kFooter = R"(
Yaw is the scene's, in degrees, growing as the head turns right; the bias is in deg/s of it.
Still-stretch drift is the slope of the yaw from 1 s into the stretch, once the head has
settled, to 0.5 s before its end, where the next turn begins. Lines of the recording that
cannot be used are named and skipped; a jump of more than 1 s in its time splits it into runs,
each replayed on a fresh rig. Exit status: 0 replayed, 1 a file could not be read or
written, 2 bad arguments.
)";

// Used for the plot's shaded stretches and for the printed ones alike, so both show the same
// stretches.
constexpr double kMinStillSeconds = 2.0;

int usage(std::string_view problem) { return cli::refuse(kProgram, problem); }

// The whole text must be one finite number: "60" passes, "60fps" fails the end check. from_chars
// also reads "inf" and "nan", which the isfinite test turns away, and it takes no leading plus, so
// "+0.5" is refused.
std::optional<double> parseNumber(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<bool> parseSwitch(std::string_view text) {
  if (text == "on") return true;
  if (text == "off") return false;
  return std::nullopt;
}

// Warnings and errors (the recording's bad lines among them) go to stderr; the rig's info lines
// are not news to someone replaying a recording.
class ProblemSink final : public engine::LogSink {
 public:
  // The line is a view that need not end in a null character, so its length is passed as the
  // precision.
  void write(engine::LogLevel level, std::string_view line) override {
    if (level == engine::LogLevel::Info) return;
    std::fprintf(stderr, "zarvex track: %.*s\n", static_cast<int>(line.size()), line.data());
  }
};

// Keeps the sink installed for exactly as long as the object lives, so every return path of the
// command removes it again. It holds on to the pointer because removal needs the same sink that
// was added. Copying is forbidden: a second destructor would remove that sink once more.
class SinkScope {
 public:
  SinkScope() : sink_(std::make_shared<ProblemSink>()) { engine::log::addSink(sink_); }
  ~SinkScope() { engine::log::removeSink(sink_); }
  SinkScope(const SinkScope&) = delete;
  SinkScope& operator=(const SinkScope&) = delete;

 private:
  std::shared_ptr<ProblemSink> sink_;
};

// The first test recognizes existing files, also through links or different spellings. An output
// that does not exist yet can't pass it, so the normalized paths are compared next:
// "/data/x/../out.csv" and "/data/out.csv" count as the same file. If a path cannot be resolved,
// the two count as different.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  const auto canonicalA = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const auto canonicalB = std::filesystem::weakly_canonical(b, error);
  return !error && canonicalA == canonicalB;
}

// The initial values are the defaults the help text promises, so the two must change together. An
// `out` of "-" means standard output, not a file of that name.
struct Options {
  std::string imu;
  sim::ImuFileFormat format = sim::ImuFileFormat::Auto;
  TrackSettings settings;
  std::optional<std::string> out;
  std::optional<std::string> plot;
  std::optional<std::string> truth;
  double truthOffset = 0.0;
  float stillBelow = 3.0f;
};

// The options, or the exit code of --help or of a refusal (already printed).
std::variant<Options, int> parseOptions(std::span<const std::string_view> args) {
  // Works in two steps: the parser collects raw texts by option name, then each text is judged in
  // a fixed order, whatever order the user gave. Every refusal prints its message and returns its
  // code as the variant's int.
  auto app = cli::makeApp(kProgram, kDescription, kUsage);
  app->footer(kFooter);
  // A replay is compared with others: an option given twice is refused, not guessed at.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  // Values are taken as text here and judged below, each with its own message.
  std::map<std::string, std::string> given;
  // Each entry's text is the value's placeholder, a tab, then the help: "N\tframes per second"
  // shows N as the type. The tab is required; without it the whole text would serve as both.
  const std::pair<const char*, const char*> kOptions[] = {
      {"--imu", "FILE\tthe recording: ten comma-separated columns, time (s), gyroscope x, y, z\n"
                "(deg/s), accelerometer x, y, z (g), magnetometer x, y, z (uT), under\n"
                "the header of an x-io recording or our own:\n"
                "  time_s,gyro_x_deg_per_s,gyro_y_deg_per_s,gyro_z_deg_per_s,\n"
                "  accel_x_g,accel_y_g,accel_z_g,mag_x_uT,mag_y_uT,mag_z_uT\n"
                "(one line); ours may name the sensor's axes in a comment before it,\n"
                "\"# axes: phone-landscape-left\" (the default) or \"# axes: z-up\""},
      {"--format", "xio|csv\tinsist on one of the two headers (default: either)"},
      {"--anti-drift", "on|off\tthe rig's bias estimation (default on)"},
      {"--compass", "on|off\tthe rig's pull of the yaw towards the compass (default off)"},
      {"--fps", "N\tframes per second, above 0, at most 1000 (default 60)"},
      {"--out", "FILE\twrites one line per frame, \"-\" for standard output (the summary then\n"
                "goes to standard error):\n"
                "  time_s,quat_x,quat_y,quat_z,quat_w,euler_x_deg,euler_y_deg,\n"
                "  euler_z_deg,rotationY_deg,gyroBias_deg_per_s\n"
                "the head pivot's local rotation, the rig's rotationY and gyroBias"},
      {"--plot", "FILE.png\tdraws the run: the head's yaw beside the sensor library's (with\n"
                 "--truth: the angle turned since the start beside the truth's), the error\n"
                 "(or what the drift correction did), the bias estimates, the still\n"
                 "stretches shaded"},
      {"--truth", "FILE\tthe head's true rotation: \"time_s,quat_x,quat_y,quat_z,quat_w\" as\n"
                  "header, then one line per sample, in any fixed body frame (a poses file\n"
                  "of --out serves too); prints the error in the angle turned since the\n"
                  "first frame, median and 95th percentile"},
      {"--truth-offset", "S\tthe truth's sample at time t is compared with the head at t + S\n"
                         "(default 0)"},
      {"--still-below", "D\ta still stretch is one where the gyroscope's magnitude stays below D\n"
                        "deg/s (default 3), and each sample within 1 deg/s of its mean over\n"
                        "the half second around it, for at least 2 s"},
  };
  for (const auto& [name, text] : kOptions) {
    // Splits the text at its first tab. The callback stores the value under its own copy of the
    // name, and writes to `given` by reference, so that map must outlive the parsing below.
    const std::string_view help(text);
    const auto tab = help.find('\t');
    app->add_option_function<std::string>(
           name, [&given, key = std::string(name)](const std::string& value) { given[key] = value; },
           std::string(help.substr(tab + 1)))
        ->type_name(std::string(help.substr(0, tab)));
  }
  // A code here means the parser has already finished the job, by printing help or a refusal;
  // otherwise the judging starts.
  if (auto code = cli::run(*app, args)) return *code;

  Options options;
  // The one compulsory option is checked here, not by the parser, so that a missing name and an
  // empty one get the same message. Testing count() first, here and below, keeps operator[] from
  // adding an empty entry for an option that was not given.
  if (!given.count("--imu") || given["--imu"].empty()) return usage("--imu FILE is missing");
  options.imu = given["--imu"];
  if (given.count("--format")) {
    const std::string& format = given["--format"];
    if (format != "xio" && format != "csv") return usage("--format must be xio or csv");
    options.format = format == "xio" ? sim::ImuFileFormat::Xio : sim::ImuFileFormat::Csv;
  }
  // Pairs each flag with the setting it writes, so both switches share one check and one message.
  // A flag that was not given leaves the setting's default untouched.
  for (auto [flag, target] : {std::pair{"--anti-drift", &options.settings.antiDrift},
                              std::pair{"--compass", &options.settings.compass}}) {
    if (!given.count(flag)) continue;
    const auto on = parseSwitch(given[flag]);
    if (!on) return usage(std::string(flag) + " must be on or off");
    *target = *on;
  }
  if (given.count("--fps")) {
    const auto fps = parseNumber(given["--fps"]);
    if (!fps || *fps <= 0.0 || *fps > 1000.0)
      return usage("--fps must be a number above 0 and at most 1000");
    options.settings.fps = *fps;
  }
  if (given.count("--out")) {
    if (given["--out"].empty()) return usage("--out needs a file name, or \"-\"");
    options.out = given["--out"];
  }
  if (given.count("--plot")) {
    if (given["--plot"].empty()) return usage("--plot needs a file name");
    options.plot = given["--plot"];
  }
  if (given.count("--truth")) {
    if (given["--truth"].empty()) return usage("--truth needs a file name");
    options.truth = given["--truth"];
  }
  if (given.count("--truth-offset")) {
    // Relies on --truth having been stored just above. The test is independent of the order on the
    // command line, as all the texts were collected before.
    if (!options.truth) return usage("--truth-offset needs --truth");
    const auto offset = parseNumber(given["--truth-offset"]);
    if (!offset) return usage("--truth-offset must be a number of seconds");
    options.truthOffset = *offset;
  }
  if (given.count("--still-below")) {
    const auto below = parseNumber(given["--still-below"]);
    if (!below || *below <= 0.0 || *below > 1.0e6)
      return usage("--still-below must be a number of deg/s above 0");
    options.stillBelow = static_cast<float>(*below);
  }
  // Writing the poses over the recording or the truth would lose the very data replayed.
  if (options.out && *options.out != "-")
    for (const std::optional<std::string>& input : {std::optional(options.imu), options.truth})
      if (input && sameFile(*input, *options.out))
        return usage("--out must not name the recording or the truth");
  // The plot is also checked against --out, because the same command writes both and the plot,
  // coming later, would replace the frames. The "-" entry is passed over since it names a stream,
  // not a file.
  if (options.plot)
    for (const std::optional<std::string>& input :
         {std::optional(options.imu), options.truth, options.out})
      if (input && *input != "-" && sameFile(*input, *options.plot))
        return usage("--plot must not name the recording, the truth or --out's file");
  return options;
}

const char* onOff(bool on) { return on ? "on" : "off"; }

// The count is part of the result, and zero takes the plural: "0 lines", "1 line", "2 lines".
std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Writes one header, then the frames of all runs one after another with nothing to mark where a
// run ends; a reader sees it only from the jump in time_s. The column order must match the header.
// Write errors are not looked at here: the stream remembers them and writeFramesFile asks for them
// afterwards.
void writeFrames(std::FILE* out, const std::vector<TrackRun>& runs) {
  std::fprintf(out,
               "time_s,quat_x,quat_y,quat_z,quat_w,euler_x_deg,euler_y_deg,euler_z_deg,"
               "rotationY_deg,gyroBias_deg_per_s\n");
  for (const TrackRun& run : runs)
    for (const TrackFrame& f : run.frames)
      std::fprintf(out, "%.6f,%.7f,%.7f,%.7f,%.7f,%.4f,%.4f,%.4f,%.4f,%.6f\n", f.time,
                   f.rotation.x, f.rotation.y, f.rotation.z, f.rotation.w, f.euler.x, f.euler.y,
                   f.euler.z, f.rotationY, f.gyroBias);
}

// Into a temporary file renamed into place, so a plotting script never reads half a file.
bool writeFramesFile(const std::string& path, const std::vector<TrackRun>& runs) {
  // The temporary file lies beside the target, so the rename stays within one folder and does not
  // have to copy between file systems.
  const std::string temporary = path + ".tmp";
  // Both names are checked before anything is opened, since the temporary file gets written and
  // the target gets replaced. An empty answer means the name is accepted.
  for (const std::string& target : {path, temporary}) {
    if (std::string refused = engine::refusedOutput(target); !refused.empty()) {
      engine::log::error("poses: " + refused);
      return false;
    }
  }
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    engine::log::error("poses \"" + path + "\": cannot be written (" + std::strerror(errno) +
                       ")");
    return false;
  }
  writeFrames(file, runs);
  // The stream's error flag stays set after a failed write, so one look covers all the lines.
  // Buffered data may fail only when it is flushed, which makes the result of fclose just as
  // important. The file is closed in either case, before it is removed.
  const bool written = !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  std::error_code error;
  if (!written || !closed) {
    engine::log::error("poses \"" + path + "\": writing failed");
    std::filesystem::remove(temporary, error);
    return false;
  }
  // Takes the place of an earlier file of that name; until this succeeds, the earlier one is left
  // as it was.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    engine::log::error("poses \"" + path + "\": cannot be put in place (" + error.message() +
                       ")");
    // The message had to be built first, because this call reuses `error` and overwrites the
    // rename's reason.
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

// Prints the results of one run. `samples` must be the segment the run was replayed from: still
// stretches are found in the samples and then measured on the run's frames, so their times have to
// agree. `truth` may be null, which leaves out its lines.
void printRun(std::FILE* out, const Options& options, const TrackRun& run,
              std::span<const sim::ImuSample> samples, const TruthTrack* truth) {
  std::fprintf(out, "length: %.2f s\n", run.end - run.begin);
  std::fprintf(out, "frames: %zu\n", run.frames.size());

  // The line ends in one of three ways: a note that the estimate was never recomputed, with the
  // switch named if that is the cause; a count of samples when the ring was only partly filled; or
  // nothing when it was full.
  const BiasHistory bias = biasHistory(run);
  std::fprintf(out, "bias estimate: first %+.4f deg/s at %.2f s, last %+.4f deg/s at %.2f s",
               bias.first, bias.firstTime, bias.last, bias.lastTime);
  if (!bias.recomputed)
    std::fprintf(out, " (%s)\n",
                 options.settings.antiDrift ? "never recomputed" : "anti-drift off: never recomputed");
  else if (!bias.ringFilled)
    std::fprintf(out, " (the ring never filled: %d of %d samples)\n", bias.ringSamples,
                 VRCamera::kGyroBiasArrayLength);
  else
    std::fprintf(out, "\n");

  // Reads the last frame, so the run must have at least one.
  std::fprintf(out, "sensor library's bias about the vertical: last %+.4f deg/s\n",
               run.frames.back().libraryYawBias);

  const std::vector<StillStretch> stretches =
      findStillStretches(samples, options.stillBelow, kMinStillSeconds);
  std::fprintf(out,
               "still stretches (gyroscope below %g deg/s and steady for at least %g s): %zu\n",
               options.stillBelow, kMinStillSeconds, stretches.size());
  for (const StillStretch& stretch : stretches) {
    std::fprintf(out, "  %.2f .. %.2f s (%.2f s): ", stretch.begin, stretch.end,
                 stretch.end - stretch.begin);
    // The drift is measured on what remains after trimming the ends. With the footer's 1 s and 0.5
    // s, a stretch from 10 to 14 s is measured from 11 to 13.5 s. A stretch can thus be long
    // enough to be listed and still give no drift, which is said instead of a number.
    if (const auto drift = yawDrift(run, stretch)) {
      std::fprintf(out, "yaw drift %+.3f deg/min", drift->degreesPerMinute);
      if (drift->standardError) std::fprintf(out, ", standard error %.3f", *drift->standardError);
      std::fprintf(out, " (slope over %.2f .. %.2f s)\n", drift->from, drift->to);
    } else {
      std::fprintf(out, "too short to measure the yaw drift (under %g s once the first %g s and "
                        "the last %g s are left out)\n",
                   kMinDriftSeconds, kDriftSettleSeconds, kDriftEndSeconds);
    }
  }

  if (truth) {
    // An empty result means that no frame fell within the truth's span, for example because of a
    // wrong offset. The offset is printed either way so that the reader can tell.
    if (const auto error = truthError(run, *truth, options.truthOffset))
      std::fprintf(out,
                   "truth: median error %.3f deg, 95th percentile %.3f deg (%zu frames compared, "
                   "truth shifted by %+.3f s)\n",
                   error->median, error->percentile95, error->frames, options.truthOffset);
    else
      std::fprintf(out,
                   "truth: no frame lies within the truth's time span (truth shifted by "
                   "%+.3f s)\n",
                   options.truthOffset);
  }

  // The compass is judged only against still stretches, so without one there is nothing to
  // compare, and the line says so. With the compass switched off, neither branch prints.
  if (options.settings.compass && stretches.empty()) {
    std::fprintf(out, "compass: no still stretch to judge it by\n");
  } else if (options.settings.compass) {
    const std::vector<CompassDisagreement> spans = compassDisagreements(run, stretches);
    if (spans.empty()) {
      std::fprintf(out, "compass: within %g deg of the gyroscope's yaw in every still stretch\n",
                   kCompassDisagreement);
    } else {
      std::fprintf(out,
                   "compass: more than %g deg off the gyroscope's yaw while still, in %s (a "
                   "disturbed magnetic field, which the rig does not follow while it sees it "
                   "disturbed):\n",
                   kCompassDisagreement, plural(spans.size(), "span", "spans").c_str());
      for (const CompassDisagreement& span : spans)
        std::fprintf(out, "  %.2f .. %.2f s: up to %.1f deg\n", span.begin, span.end,
                     span.largest);
    }
    // Printed whether or not the compass disagreed: the lines above compare the compass with the
    // gyroscope's yaw, this one tells how far the head itself was moved from it.
    std::fprintf(out,
                 "compass pull: while still, the head's yaw sat up to %.1f deg off the "
                 "gyroscope's\n",
                 largestYawDeparture(run, stretches));
  }
}

// Reads all input and replays every segment before writing anything, so a bad truth file or a
// failed segment leaves earlier output files alone. Then come the frames, the plot and, last, the
// summary, which is therefore missing if an output file could not be written.
int runTrack(std::span<const std::string_view> args) {
  auto parsed = parseOptions(args);
  if (const int* code = std::get_if<int>(&parsed)) return *code;
  const Options& options = std::get<Options>(parsed);

  // Must be in place before the recording is read, or the reader's messages about skipped lines
  // and missing headers would not come out under this command's name.
  SinkScope sink;
  const std::optional<sim::ImuRecording> recording =
      sim::readImuRecording(options.imu, options.format);
  // The reader has said why: no file, no header, or not one usable sample.
  if (!recording || recording->samples.empty()) return 1;
  std::optional<TruthTrack> truth;
  if (options.truth) {
    truth = readTruthTrack(*options.truth);
    if (!truth) return 1;
  }

  std::vector<TrackRun> runs;
  // A failed segment ends the command instead of being skipped, which keeps runs[i] and segment(i)
  // belonging together; the plot and the summary below both rely on that.
  for (std::size_t i = 0; i < recording->segments.size(); ++i) {
    auto run = replayImuSegment(recording->segment(i), recording->axes, options.settings);
    if (!run) return 1;
    runs.push_back(std::move(*run));
  }

  // With "-" the frames take standard output and the summary moves to stderr, so a script reading
  // the frames doesn't find prose among them.
  const bool framesToStdout = options.out && *options.out == "-";
  if (framesToStdout) {
    writeFrames(stdout, runs);
    // Pushes the frames out before the summary starts on the other stream, which keeps the two in
    // order when both end up in the same terminal.
    std::fflush(stdout);
  } else if (options.out && !writeFramesFile(*options.out, runs)) {
    return 1;
  }

  if (options.plot) {
    // Filled in the order of the runs, so that stretches[i] describes runs[i].
    std::vector<std::vector<StillStretch>> stretches;
    for (std::size_t i = 0; i < runs.size(); ++i)
      stretches.push_back(
          findStillStretches(recording->segment(i), options.stillBelow, kMinStillSeconds));
    TrackPlot plot;
    // A recording's folder often names it better than its file does ("set/imu.csv").
    const std::filesystem::path imu(options.imu);
    // "set/imu.csv" with the default switches gives the title "set/imu.csv: anti-drift on, compass
    // off". A bare "imu.csv" has no parent folder, so the slash is left out too.
    const std::string folder = imu.parent_path().filename().string();
    plot.title = (folder.empty() ? "" : folder + "/") + imu.filename().string() + ": anti-drift " +
                 onOff(options.settings.antiDrift) + ", compass " +
                 onOff(options.settings.compass);
    plot.runs = runs;
    plot.stretches = stretches;
    // Points into the local optional, which outlives the plot; null means that no truth was given.
    plot.truth = truth ? &*truth : nullptr;
    plot.truthOffset = options.truthOffset;
    if (!writeTrackPlot(plot, *options.plot)) return 1;
  }

  std::FILE* out = framesToStdout ? stderr : stdout;
  std::fprintf(out, "recording: %s (%s axes): %s", options.imu.c_str(),
               std::string(sim::sensorAxesName(recording->axes)).c_str(),
               plural(recording->samples.size(), "sample", "samples").c_str());
  if (runs.size() > 1)
    std::fprintf(out, " in %zu runs (the time jumps by more than %g s between them)", runs.size(),
                 sim::kMaxSampleGap);
  std::fprintf(out, ", %s skipped\n",
               plural(static_cast<std::size_t>(recording->skippedLines), "line", "lines").c_str());
  if (truth)
    std::fprintf(out, "truth: %s: %s, %s skipped\n", options.truth->c_str(),
                 plural(truth->samples.size(), "sample", "samples").c_str(),
                 plural(static_cast<std::size_t>(truth->skippedLines), "line", "lines").c_str());
  std::fprintf(out, "replay: anti-drift %s, compass %s, %g fps\n",
               onOff(options.settings.antiDrift), onOff(options.settings.compass),
               options.settings.fps);
  // The heading with the run's number appears only if the recording was split, so an unbroken one
  // does not read "run 1 of 1".
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs.size() > 1)
      std::fprintf(out, "run %zu of %zu: %.2f .. %.2f s\n", i + 1, runs.size(), runs[i].begin,
                   runs[i].end);
    printRun(out, options, runs[i], recording->segment(i), truth ? &*truth : nullptr);
  }
  std::fflush(out);
  return 0;
}

// Registers the command while the program starts; the constant exists only for that side effect.
[[maybe_unused]] const bool kRegistered = registerCommand(
    {"track", "replays an IMU recording through the head tracking and measures its drift",
     runTrack});

}  // namespace
