#pragma once
// A throwaway PostgreSQL cluster for tests: initdb and pg_ctl under a temporary folder (as the
// "postgres" system user when the tests run as root, since initdb refuses root), listening on
// a free loopback port with its socket in the same folder, stopped and removed when the
// program ends. One cluster per test program; each test takes a fresh database of it.

#include <memory>
#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace service_test {

class PostgresCluster {
 public:
  // The program's cluster, started at the first call. nullptr, with `why` saying so in one
  // line, when the server binaries are absent or the cluster does not start.
  static PostgresCluster* shared(std::string& why);
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // The connection URI of a new, empty database; empty when it could not be made.
  std::string newDatabase();
  std::string uri(const std::string& database) const;

  // The server stopped ("fast": sessions are ended) and started again on the same port, as a
  // restart or an outage of a real server would look to the service.
  bool stop();
  bool start();

 private:
  PostgresCluster() = default;
  bool setUp(std::string& why);

  // Removed with what is in it once the destructor has stopped the server.
  std::optional<testing_support::TempFolder> made_;
  std::string folder_;
  int port_ = 0;
  int databases_ = 0;
  bool running_ = false;
};

}  // namespace service_test
