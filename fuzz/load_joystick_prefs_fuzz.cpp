// The stored gamepad mapping, whatever the preference store holds, as LoadJoystickPrefs reads it
// when a rig starts. A value it takes whole answers true without a word; one it cannot take
// answers false with one short line naming the field, and from that field on the tables keep
// the values they had. Whatever was loaded reads as finite numbers, and the mapping the next
// save writes loads back unchanged and without a word.

#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/world.h"
#include "fuzz/fuzz_support.h"
#include "interaction/zarvex_input.h"

namespace {

// Keeps the lines of the current input, so the checks can count them.
class KeepLines final : public engine::LogSink {
 public:
  void write(engine::LogLevel level, std::string_view line) override {
    std::lock_guard lock(mutex_);
    if (level == engine::LogLevel::Error) lines_.emplace_back(line);
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A phone whose preference store lives in memory-backed files (the store syncs every write),
// made again now and then: the input system remembers every unknown name it has reported.
struct Phone {
  std::filesystem::path folder;
  std::unique_ptr<engine::World> world;
  Phone() {
    const std::filesystem::path shm = "/dev/shm";
    std::random_device seed;
    folder = (std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path()) /
             ("zarvex-fuzz-joystick-" + std::to_string(seed()));
    std::filesystem::create_directories(folder);
    engine::DeviceProfile profile;
    profile.persistentDataPath = folder.string();
    world = std::make_unique<engine::World>(std::make_unique<engine::SteppedClock>(), profile);
  }
  ~Phone() {
    world.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

bool isDefault(std::size_t field) {
  constexpr std::size_t kButtons = ZarvexInput::kButtonCount;
  constexpr std::size_t kAxes = ZarvexInput::kAxisCount;
  if (field < kButtons) return ZarvexInput::joystickButtons[field] == static_cast<int>(field);
  if (field < kButtons + kAxes)
    return ZarvexInput::joystickAxis[field - kButtons] == static_cast<int>(field - kButtons + 1);
  const std::size_t axis = field - kButtons - kAxes;
  return ZarvexInput::joystickAxisDir[axis] == (axis == 1 ? -1.0f : 1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto lines = [] {
    auto sink = std::make_shared<KeepLines>();
    engine::log::addSink(sink);
    return sink;
  }();
  static auto phone = std::make_unique<Phone>();
  static int runs = 0;
  if (++runs % 20'000 == 0) phone = std::make_unique<Phone>();
  engine::World& world = *phone->world;
  engine::Prefs* prefs = world.prefs();
  FUZZ_CHECK(prefs != nullptr);

  ZarvexInput::restoreDefaults();
  const std::string key = ZarvexInput::prefsKey(world);
  FUZZ_CHECK(prefs->setString(key, fuzz::text(data, size)).ok());
  lines->take();
  const bool taken = ZarvexInput::LoadJoystickPrefs(world);
  const std::vector<std::string> said = lines->take();

  if (taken) {
    FUZZ_CHECK(said.empty());
  } else {
    FUZZ_CHECK(said.size() == 1);
    const std::string& line = said[0];
    FUZZ_CHECK(line.size() <= 200);
    for (char c : line) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    const std::string_view prefix = "ZarvexInput.LoadJoystickPrefs: field ";
    FUZZ_CHECK(line.starts_with(prefix));
    std::size_t field = 0;
    const char* first = line.data() + prefix.size();
    const auto [end, error] = std::from_chars(first, line.data() + line.size(), field);
    FUZZ_CHECK(error == std::errc() && field >= 1 && field <= 60);
    for (std::size_t f = field - 1; f < 60; ++f) FUZZ_CHECK(isDefault(f));
  }
  for (float dir : ZarvexInput::joystickAxisDir) FUZZ_CHECK(std::isfinite(dir));
  for (int a = 0; a < ZarvexInput::kAxisCount; ++a)
    FUZZ_CHECK(std::isfinite(ZarvexInput::GetJoystickAxis(world, static_cast<ZarvexInput::Axis>(a))));
  lines->take();

  // What was loaded, saved and loaded again, is the same mapping.
  ZarvexInput::SaveJoystickPrefs(world);
  const std::string saved = ZarvexInput::mappingText();
  ZarvexInput::restoreDefaults();
  FUZZ_CHECK(ZarvexInput::LoadJoystickPrefs(world));
  FUZZ_CHECK(ZarvexInput::mappingText() == saved);
  FUZZ_CHECK(lines->take().empty());
  return 0;
}
