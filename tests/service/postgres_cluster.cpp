/*
 * Runs a private PostgreSQL server for the tests, in a temporary folder and on a loopback port,
 * and hands out new databases on it. The first call to shared() does the whole setup in order:
 * find the programs, make the folder, create the cluster, pick a port, start the server. Later
 * calls return the same cluster, or null with the same reason. The server programs go through
 * run(), which reports only success or failure and leaves the details in log files.
 */
#include "tests/service/postgres_cluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace service_test {

namespace {

constexpr const char* kBinaries = "/usr/lib/postgresql/15/bin";
constexpr const char* kServerUser = "postgres";
// This is a role inside the database, unlike kServerUser, which is a system account.
constexpr const char* kSuperuser = "zarvex";

// Runs `program` with `args` (as the server user when we are root), its output appended to
// `logFile`; true when it exits with 0. No shell is involved.
bool run(const std::string& program, const std::vector<std::string>& args,
         const std::string& logFile) {
  std::vector<std::string> command;
  // initdb and the server refuse to run as root, so root switches to the server user. The final --
  // ends runuser's own options.
  if (::geteuid() == 0) command = {"/usr/sbin/runuser", "-u", kServerUser, "--"};
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  // These pointers lead into the strings of command, so that vector must not change before execv,
  // which also needs the closing null.
  std::vector<char*> argv;
  for (auto& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // Opened in the child, so the test program's own output is not redirected. If it fails, the
    // program still runs with the inherited output.
    int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, so it is repeated until the child's status has been
  // collected.
  while (::waitpid(child, &status, 0) < 0) {
  }
  // A program that could not be started exits with 127, and one killed by a signal has no exit
  // code; both give false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Binds without naming a port, so the system picks a free one, and reads it back; 0 means failure.
// The socket is closed before returning because the server has to bind the same port.
int freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace

PostgresCluster* PostgresCluster::shared(std::string& why) {
  static std::string failure;
  // Initialised once, even with several threads calling, and a failed setup stays null and is not
  // retried. The failure text is declared first because the lambda writes to it.
  static std::unique_ptr<PostgresCluster> cluster = [] {
    std::unique_ptr<PostgresCluster> made(new PostgresCluster);
    if (!made->setUp(failure)) made.reset();
    return made;
  }();
  why = failure;
  return cluster.get();
}

bool PostgresCluster::setUp(std::string& why) {
  const std::string initdb = std::string(kBinaries) + "/initdb";
  if (::access(initdb.c_str(), X_OK) != 0) {
    why = "PostgreSQL 15 server binaries not found in " + std::string(kBinaries) +
          " (scripts/setup installs them): PostgreSQL store not tested";
    return false;
  }
  made_ = testing_support::TempFolder::tryMake("zarvex-pg", why);
  if (!made_) {
    why = "no folder for the PostgreSQL cluster: " + why;
    return false;
  }
  folder_ = made_->path().string();
  // The server programs will run as another user in this case, so that user must own the folder
  // before initdb writes to it.
  if (::geteuid() == 0) {
    passwd* user = ::getpwnam(kServerUser);
    if (!user || ::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
      why = "no \"postgres\" system user to run the PostgreSQL cluster as";
      return false;
    }
  }
  // Nothing of it must outlive the test program, so durability is switched off for speed.
  if (!run(initdb, {"-D", folder_ + "/data", "-U", kSuperuser, "-A", "trust", "-E", "UTF8",
                    "--locale=C", "--no-sync"},
           folder_ + "/initdb.log")) {
    why = "initdb failed; see " + folder_ + "/initdb.log";
    return false;
  }
  port_ = freeLoopbackPort();
  if (port_ == 0 || !start()) {
    why = "the PostgreSQL cluster did not start; see " + folder_ + "/server.log";
    return false;
  }
  return true;
}

bool PostgresCluster::start() {
  // With -w, pg_ctl returns once the server is ready, so true means that databases can be created.
  // The -k option puts the Unix socket in the cluster's own folder.
  running_ = run(std::string(kBinaries) + "/pg_ctl",
                 {"-D", folder_ + "/data", "-l", folder_ + "/server.log", "-w", "-s", "-o",
                  "-p " + std::to_string(port_) + " -k " + folder_ +
                      " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                      " -c full_page_writes=off -c max_connections=200",
                  "start"},
                 folder_ + "/pg_ctl.log");
  return running_;
}

bool PostgresCluster::stop() {
  // A fast stop disconnects clients but shuts down in order, so start() can bring the same data
  // back on the same port.
  bool stopped = run(std::string(kBinaries) + "/pg_ctl",
                     {"-D", folder_ + "/data", "-w", "-s", "-m", "fast", "stop"},
                     folder_ + "/pg_ctl.log");
  // After a failed stop the flag stays set, so the destructor tries again.
  if (stopped) running_ = false;
  return stopped;
}

PostgresCluster::~PostgresCluster() {
  // The immediate mode skips the orderly shutdown, since the data is not needed again. This runs
  // before the members are destroyed, while the folder still exists.
  if (running_) {
    run(std::string(kBinaries) + "/pg_ctl",
        {"-D", folder_ + "/data", "-w", "-s", "-m", "immediate", "stop"},
        folder_ + "/pg_ctl.log");
  }
}

std::string PostgresCluster::uri(const std::string& database) const {
  return "postgresql://" + std::string(kSuperuser) + "@127.0.0.1:" + std::to_string(port_) +
         "/" + database;
}

std::string PostgresCluster::newDatabase() {
  // Counts up before use, so names begin at test_1, and a failed attempt still uses up its number.
  std::string name = "test_" + std::to_string(++databases_);
  // Creating a database needs a connection to an existing one, and initdb always makes the one
  // called postgres.
  PGconn* admin = PQconnectdb(uri("postgres").c_str());
  bool made = false;
  if (PQstatus(admin) == CONNECTION_OK) {
    // The name is ours (a counter), so it can be part of the statement.
    PGresult* result = PQexec(admin, ("CREATE DATABASE " + name).c_str());
    made = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
  }
  // Needed after a failed connection too, because libpq allocates the object either way.
  PQfinish(admin);
  return made ? uri(name) : std::string();
}

}  // namespace service_test
