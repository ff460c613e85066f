/*
 * Runs the service inside the test process, starts child processes against it and checks
 * afterwards what became of their numbered events. Setup starts the service first, because the
 * settings file the children read needs its address and CA file. Each child works in its own
 * folder, whose files are read back once it has written them. An event can then be looked for in
 * two places, among the records the service stored and in the batch files left in the cache, and a
 * batch file is judged against the ranges announced in the journal.
 */
#include "tests/reliability/event_path_fixture.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/file_store.h"
#include "platform/guid.h"
#include "platform/service_settings.h"
#include "tests/support/service_options.h"

namespace reliability {

namespace {

// Goes into both the service's options and the children's settings file, so the two sides agree on
// the client.
constexpr const char* kClientId = "zarvex-reliability";

// Gives the id only when the whole of param1 is a number: "12ab" stops the conversion after two
// characters and is refused, and text that is no number or overflows throws and also ends as none.
std::optional<std::int64_t> numberedId(const bindings::json::Json& record) {
  if (!record.is_object()) return std::nullopt;
  if (bindings::json::getInt(record, "eventType").value_or(0) != 23) return std::nullopt;
  const auto text = bindings::json::getString(record, "param1");
  if (!text || text->empty()) return std::nullopt;
  try {
    std::size_t used = 0;
    const std::int64_t id = std::stoll(*text, &used);
    if (used == text->size()) return id;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

void EventPathTest::SetUp() {
  // A fresh secret per test, handed to the children through the environment only.
  secret_ = newGuid();
  service::ServiceOptions options = testing_support::clientTestServiceOptions(kClientId, secret_);
  // The offset is added at every call, so a test can shift the time of a service that is already
  // running.
  options.clock = [this] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           serviceClockOffset_.load();
  };
  service_ = std::make_unique<service::Service>(std::move(options));
  auto address = service_->start();
  ASSERT_TRUE(address);
  address_ = *address;
  settingsFile_ = temp_.path() / "service.toml";
  writeSettings(std::chrono::seconds(5));
}

// Needs the address, the settings path and the secret to be set already. The limit is written in
// seconds, so 400 ms becomes 0.4. The temporary stream closes at the end of its statement, which
// puts the text in the file before it is loaded back as a check.
void EventPathTest::writeSettings(std::chrono::milliseconds timeLimit) {
  std::ofstream(settingsFile_) << "[service]\nbase_url = \"" << address_.url << "\"\nclient_id = \""
                               << kClientId << "\"\nca_file = \"" << address_.caFile
                               << "\"\nrequest_time_limit = "
                               << static_cast<double>(timeLimit.count()) / 1000.0 << "\n";
  ASSERT_TRUE(loadServiceSettings(settingsFile_, secret_).ok());
}

void EventPathTest::TearDown() { service_.reset(); }

// Asking for the same name again gives the same folder, so a later child finds the cache and
// journal an earlier one left.
ChildFolder EventPathTest::folder(const std::string& name) const {
  ChildFolder f{temp_.path() / name};
  std::filesystem::create_directories(f.data());
  return f;
}

std::unique_ptr<ChildProcess> EventPathTest::spawn(const ChildFolder& folder,
                                                   const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--settings", settingsFile_.string(),
                                  "--data",     folder.data().string(),
                                  "--journal",  folder.journal().string(),
                                  "--log",      folder.log().string()};
  // The extra arguments come last, and the child keeps the last value of a repeated name, so a
  // test can override the paths above.
  all.insert(all.end(), args.begin(), args.end());
  return std::make_unique<ChildProcess>(ZARVEX_EVENT_PATH_CHILD, all,
                                        std::map<std::string, std::string>{
                                            {std::string(kClientSecretVariable), secret_}},
                                        folder.output().string());
}

std::map<std::int64_t, int> EventPathTest::storedIds() const {
  // The service keeps each record as the client wrote it, members in the client's order, so
  // the two members are found by their text; a JSON parse of 100 000 records would take most
  // of a sanitized run.
  constexpr std::string_view kType = "\"eventType\":23,";
  // The comma ending the type text keeps a longer number such as 230 from matching.
  constexpr std::string_view kParam = "\"param1\":\"";
  std::map<std::int64_t, int> ids;
  for (const std::string& text : service_->storedEvents()) {
    if (text.find(kType) == std::string::npos) continue;
    const auto at = text.find(kParam);
    if (at == std::string::npos) continue;
    const char* begin = text.data() + at + kParam.size();
    std::int64_t id = 0;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), id);
    // The closing quote must follow the digits directly, so "120" counts and "120x" doesn't. A
    // count above 1 means the event was stored more than once.
    if (error == std::errc() && end != begin && *end == '"') ++ids[id];
  }
  return ids;
}

// A folder that doesn't exist gives an empty list. Sorting makes the order independent of the file
// system.
std::vector<std::filesystem::path> EventPathTest::cachedFiles(const ChildFolder& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder.cache(), ec), end; !ec && it != end;
       it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

// The journal state must already include the intent lines, or a good batch is reported as
// unannounced. When a check fails, the ids gathered so far stay in the result.
CachedBatch EventPathTest::readCachedBatch(const std::filesystem::path& file,
                                           const JournalState& journal) {
  CachedBatch batch;
  const auto text = readWholeFile(file);
  auto parsed = text ? bindings::json::parse(*text) : std::nullopt;
  if (!parsed || !parsed->is_array() || parsed->empty()) {
    batch.problem = "not a JSON array of events";
    return batch;
  }
  for (const auto& record : *parsed) {
    if (!record.is_object() || !bindings::json::getInt(record, "eventType") ||
        !bindings::json::getString(record, "createdAt") || !record.contains("param10")) {
      batch.problem = "holds something that is not a whole event record";
      return batch;
    }
    if (auto id = numberedId(record)) batch.ids.push_back(*id);
  }
  if (batch.ids.empty()) {
    batch.problem = "holds no numbered event";
    return batch;
  }
  const IdRange range{batch.ids.front(), batch.ids.back()};
  // Ids 51 to 100 are 50 entries and 100 - 51 + 1 = 50. The size alone isn't enough: 1, 1, 3 also
  // has the right count, and only the step-by-step comparison rejects it.
  bool consecutive = static_cast<std::int64_t>(batch.ids.size()) == range.size();
  for (std::size_t i = 1; consecutive && i < batch.ids.size(); ++i)
    consecutive = batch.ids[i] == batch.ids[i - 1] + 1;
  // The range must equal an intent exactly, so a file holding 51 to 80 of an announced 51 to 100
  // fails although its ids are consecutive.
  if (!consecutive ||
      std::find(journal.intents.begin(), journal.intents.end(), range) == journal.intents.end()) {
    batch.problem = "is not one whole announced batch";
    return batch;
  }
  batch.complete = true;
  return batch;
}

std::string EventPathTest::childReport(const ChildFolder& folder) {
  std::ostringstream report;
  report << "child output:\n" << readWholeFile(folder.output()).value_or("(none)") << "\n";
  const std::string log = readWholeFile(folder.log()).value_or("(none)");
  // Keeps the last 4000 characters; a shorter log is shown from its start.
  report << "end of the child's log:\n" << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  return report.str();
}

}  // namespace reliability
