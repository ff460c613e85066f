// zarvex-service: the reference web service on its own, for running the client against it by
// hand or from another process. It listens on loopback only and runs until SIGINT or SIGTERM.

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "service/client_registry.h"
#include "service/service.h"
#include "zarvex_version.h"

namespace {

constexpr const char* kUsage = "usage: zarvex-service [--port N] [--db DATABASE] "
                               "[--cert FILE --key FILE [--ca FILE] | --state-dir DIR] "
                               "[--clients FILE] [--translations DIR] [--signature-window S]";

void printHelp() {
  std::printf(
      "%s\n\n"
      "The reference web service of the Zarvex platform client, over HTTPS on 127.0.0.1.\n\n"
      "  --port N              port to listen on; 0 (the default) picks a free one\n"
      "  --db DATABASE         sqlite:PATH (or a bare PATH) for one SQLite file, or\n"
      "                        postgresql://USER@HOST:PORT/NAME for a PostgreSQL database\n"
      "                        that several processes may share (default: SQLite in\n"
      "                        memory, nothing kept)\n"
      "  --cert FILE --key FILE  the server certificate and its private key (PEM);\n"
      "                        --ca FILE names the CA file to report (default: the cert)\n"
      "  --state-dir DIR       without --cert: a CA and a loopback certificate are made at\n"
      "                        each start and written to DIR (ca.pem, server.pem,\n"
      "                        server-key.pem); default: a temporary folder removed at exit\n"
      "  --clients FILE        TOML file of registered clients:\n"
      "                          [clients]\n"
      "                          \"client-id\" = \"secret\"\n"
      "  --translations DIR    folder of the menu texts, one LANGUAGE.json per language\n"
      "                        (default: %s)\n"
      "  --signature-window S  seconds a request's timestamp may be off (default 300)\n"
      "  --help                this text\n"
      "  --version             the version\n\n"
      "Environment: ZARVEX_CLIENT_ID and ZARVEX_CLIENT_SECRET add (or replace) one client.\n"
      "At least one client is needed. Secrets are never printed.\n\n"
      "On start it prints the URL to use as the client's service base URL and the CA file\n"
      "the client must trust, then logs each sign-up's confirmation code. SIGINT or SIGTERM\n"
      "stops it.\n",
      kUsage, service::defaultTranslationsDir().c_str());
}

int usageError(const std::string& problem) {
  std::fprintf(stderr, "zarvex-service: %s\n%s\n", problem.c_str(), kUsage);
  return 2;
}

std::optional<long long> number(std::string_view text) {
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  service::ServiceOptions options;
  std::string clientsFile;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      printHelp();
      return 0;
    }
    if (arg == "--version") {
      std::printf("zarvex-service %.*s\n", static_cast<int>(kZarvexVersion.size()),
                  kZarvexVersion.data());
      return 0;
    }
    if (i + 1 >= argc) return usageError("unknown option or missing value: " + std::string(arg));
    std::string value = argv[++i];
    if (arg == "--port") {
      auto port = number(value);
      if (!port || *port < 0 || *port > 65535) return usageError("bad port: " + value);
      options.port = static_cast<int>(*port);
    } else if (arg == "--db") {
      std::string problem;
      if (!service::parseDatabaseLocation(value, problem)) return usageError("--db: " + problem);
      options.database = value;
    } else if (arg == "--cert") {
      options.certFile = value;
    } else if (arg == "--key") {
      options.keyFile = value;
    } else if (arg == "--ca") {
      options.caFile = value;
    } else if (arg == "--state-dir") {
      options.stateDir = value;
    } else if (arg == "--clients") {
      clientsFile = value;
    } else if (arg == "--translations") {
      options.translationsDir = value;
    } else if (arg == "--signature-window") {
      auto seconds = number(value);
      if (!seconds || *seconds < 0) return usageError("bad signature window: " + value);
      options.signatureWindowSeconds = *seconds;
    } else {
      return usageError("unknown option: " + std::string(arg));
    }
  }
  if (options.certFile.empty() != options.keyFile.empty()) {
    return usageError("--cert and --key go together");
  }
  if (!clientsFile.empty()) {
    auto clients = service::loadClientsFile(clientsFile);
    if (!clients) return 1;
    options.clients = std::move(*clients);
  }
  service::addClientFromEnvironment(options.clients);
  if (options.clients.empty()) {
    return usageError("no clients: give --clients FILE or ZARVEX_CLIENT_ID and "
                      "ZARVEX_CLIENT_SECRET");
  }

  // Blocked before any thread starts, so every thread inherits the mask and the signals wait
  // for sigwait below instead of killing the process mid-write.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A client that hangs up mid-answer must not end the process.
  signal(SIGPIPE, SIG_IGN);

  service::Service server(std::move(options));
  auto address = server.start();
  if (!address) return 1;
  std::printf("zarvex-service: listening at %s\nzarvex-service: CA file %s\n",
              address->url.c_str(), address->caFile.c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  engine::log::info(std::string("zarvex-service: ") + (received == SIGINT ? "SIGINT" : "SIGTERM") +
                    ", stopping");
  server.stop();
  return 0;
}
