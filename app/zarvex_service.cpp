// zarvex-service: the reference web service on its own, for running the client against it by
// hand or from another process. It listens on loopback only and runs until SIGINT or SIGTERM.

#include <signal.h>

#include <cstdio>
#include <string>

#include "content/tools/command_line.h"
#include "engine/log.h"
#include "service/client_registry.h"
#include "service/service.h"

namespace {

// Turns the command line into a ServiceOptions, starts the service with it and then parks the main
// thread until a stop signal arrives. The parser writes straight into the options, except for the
// clients file, which is loaded after parsing and then merged with the client from the
// environment. The order matters: the client list must be complete before the options are moved
// into the service, and the stop signals must be blocked before start. Refused options, an
// unreadable clients file, an empty client list or a failed start all end the program before it
// waits.
constexpr const char* kProgram = "zarvex-service";

constexpr const char* kFooter = R"(
Environment: ZARVEX_CLIENT_ID and ZARVEX_CLIENT_SECRET add (or replace) one client.
At least one client is needed. Secrets are never printed.

On start it prints the URL to use as the client's service base URL and the CA file
the client must trust, then logs each sign-up's confirmation code. SIGINT or SIGTERM
stops it.
)";

}  // namespace

int main(int argc, char** argv) {
  service::ServiceOptions options;
  std::string clientsFile;
  auto app = cli::makeApp(
      kProgram, "The reference web service of the Zarvex platform client, over HTTPS on 127.0.0.1.");
  app->footer(kFooter);
  app->add_option("--port", options.port, "port to listen on; 0 (the default) picks a free one")
      ->type_name("N")
      ->check(CLI::Range(0, 65535).description(""));
  app->add_option("--db", options.database,
                  "sqlite:PATH (or a bare PATH) for one SQLite file, or\n"
                  "postgresql://USER@HOST:PORT/NAME for a PostgreSQL database that several\n"
                  "processes may share (default: SQLite in memory, nothing kept)")
      ->type_name("DATABASE")
      ->check(
          [](const std::string& value) {
            // CLI11 takes an empty string as acceptance and any other as the error to show, so a
            // location that parses must return an empty string whatever is in problem.
            std::string problem;
            return service::parseDatabaseLocation(value, problem) ? std::string() : problem;
          },
          "");
  auto* cert = app->add_option("--cert", options.certFile,
                               "the server certificate (PEM), with --key")
                   ->type_name("FILE");
  auto* key = app->add_option("--key", options.keyFile, "the certificate's private key (PEM)")
                  ->type_name("FILE");
  // The dependency is declared in both directions, so the parser refuses a certificate without its
  // key as well as a key without its certificate.
  cert->needs(key);
  key->needs(cert);
  app->add_option("--ca", options.caFile, "with --cert: the CA file to report (default: the cert)")
      ->type_name("FILE");
  app->add_option("--state-dir", options.stateDir,
                  "without --cert: a CA and a loopback certificate are made at\n"
                  "each start and written to DIR (ca.pem, server.pem,\n"
                  "server-key.pem); default: a temporary folder removed at exit")
      ->type_name("DIR");
  app->add_option("--clients", clientsFile,
                  "TOML file of registered clients:\n"
                  "  [clients]\n"
                  "  \"client-id\" = \"secret\"")
      ->type_name("FILE");
  app->add_option("--translations", options.translationsDir,
                  "folder of the menu texts, one LANGUAGE.json per language\n(default: " +
                      service::defaultTranslationsDir() + ")")
      ->type_name("DIR");
  app->add_option("--signature-window", options.signatureWindowSeconds,
                  "seconds a request's timestamp may be off (default 300)")
      ->type_name("S")
      ->check(CLI::Validator(CLI::NonNegativeNumber).description(""));
  // This tests whether there is an exit code, not its value, so a code of 0 ends the program here
  // too.
  if (auto code = cli::run(*app, argc, argv)) return *code;
  if (!clientsFile.empty()) {
    auto clients = service::loadClientsFile(clientsFile);
    if (!clients) return 1;
    options.clients = std::move(*clients);
  }
  // Runs after the file is loaded, because the assignment above replaces the whole list and would
  // drop a client added earlier.
  service::addClientFromEnvironment(options.clients);
  if (options.clients.empty()) {
    return cli::refuse(kProgram, "no clients: give --clients FILE or ZARVEX_CLIENT_ID and "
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
  // Stdout is usually fully buffered when piped; without the flush, a process reading the URL
  // could wait for as long as sigwait blocks.
  std::fflush(stdout);

  int received = 0;
  // A signal that came during start is still pending and makes this return at once. A second one
  // during stop stays blocked, so it can't cut the shutdown short.
  sigwait(&stopSignals, &received);
  engine::log::info(std::string("zarvex-service: ") + (received == SIGINT ? "SIGINT" : "SIGTERM") +
                    ", stopping");
  server.stop();
  return 0;
}
