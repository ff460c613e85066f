/*
 * Writes the journal line by line and turns it back into a JournalState. The writer hands each
 * line to the system through a raw descriptor, with no buffer in the process that a kill could
 * lose. The reader keeps its file offset and an unfinished tail between update() calls, and
 * parse() folds each complete line into the state in file order.
 */
#include "tests/reliability/event_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace reliability {

JournalWriter::JournalWriter(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

JournalWriter::~JournalWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void JournalWriter::append(const std::string& line, bool durable) {
  if (fd_ < 0) return;
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
  if (durable) ::fdatasync(fd_);
}

std::vector<IdRange> JournalState::inDoubt() const {
  std::vector<IdRange> out;
  for (const IdRange& intent : intents)
    if (std::find(written.begin(), written.end(), intent) == written.end()) out.push_back(intent);
  return out;
}

bool JournalReader::update() {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return false;
  in.seekg(static_cast<std::streamoff>(offset_));
  std::ostringstream fresh;
  fresh << in.rdbuf();
  const std::string bytes = fresh.str();
  // The offset counts the unfinished tail too, since `partial_` keeps it. When the line "intent 1
  // 50" and then "writ" are read, the offset becomes 16, the line is parsed, and "writ" waits for
  // the next call to bring the rest.
  offset_ += bytes.size();
  partial_ += bytes;
  std::size_t begin = 0;
  for (std::size_t end; (end = partial_.find('\n', begin)) != std::string::npos; begin = end + 1)
    parse(partial_.substr(begin, end - begin));
  partial_.erase(0, begin);
  return true;
}

void JournalReader::parse(const std::string& line) {
  std::istringstream words(line);
  std::string kind;
  std::int64_t a = 0, b = 0;
  words >> kind >> a;
  if (!words) {
    ++unreadLines_;
    return;
  }
  if (kind == "start") {
    ++state_.runs;
    state_.runFirst = a;
    // One below the first id, so that the first "produced" line counts right: after "start 101",
    // "produced 110" adds 110 - 100 = 10 ids.
    state_.lastProduced = a - 1;
  } else if (kind == "produced") {
    if (a > state_.lastProduced) {
      state_.producedCount += a - state_.lastProduced;
      state_.lastProduced = a;
    }
  } else if (kind == "intent" || kind == "written") {
    words >> b;
    if (!words) {
      ++unreadLines_;
      return;
    }
    (kind == "intent" ? state_.intents : state_.written).push_back({a, b});
  } else if (kind == "upload") {
    state_.uploadMicroseconds.push_back(a);
  } else if (kind == "done") {
    state_.doneUploads = a;
  } else {
    ++unreadLines_;
  }
}

}  // namespace reliability
