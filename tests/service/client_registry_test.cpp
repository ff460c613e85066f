/*
 * Checks how client ids and secrets are gathered from a TOML file and from two environment
 * variables. The file tests write small texts into a temporary folder and load them by path, while
 * the environment test edits a map that already holds an entry. Both variables are cleared around
 * each test because the environment is shared by the whole process.
 */
#include "service/client_registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "tests/support/temp_folder.h"

namespace {

class ClientRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZARVEX_CLIENT_ID");
    unsetenv("ZARVEX_CLIENT_SECRET");
  }
  void TearDown() override {
    unsetenv("ZARVEX_CLIENT_ID");
    unsetenv("ZARVEX_CLIENT_SECRET");
  }
  std::string write(const std::string& text) {
    auto path = folder_.path() / ("clients" + std::to_string(files_++) + ".toml");
    // The unnamed stream closes at the end of this statement, so the text is written out before
    // the path goes to the loader.
    std::ofstream(path) << text;
    return path.string();
  }
  testing_support::TempFolder folder_{"zarvex-clients"};
  int files_ = 0;
};

TEST_F(ClientRegistryTest, ReadsEveryClientOfTheFile) {
  auto clients = service::loadClientsFile(
      write("[clients]\n\"zarvex-vr\" = \"first secret\"\nkiosk = \"second\"\n"));
  ASSERT_TRUE(clients);
  EXPECT_EQ(*clients, (service::ClientSecrets{{"kiosk", "second"}, {"zarvex-vr", "first secret"}}));
}

TEST_F(ClientRegistryTest, RefusesFilesItCannotUseWithoutShowingSecrets) {
  const char* files[] = {
      "clients = 3\n",
      "[clients]\nvr = 42\n",
      "[clients]\nvr = \"\"\n",
      "[clients]\n\"a,b\" = \"hidden-secret\"\n",
      "[clients]\n'a\"b' = \"hidden-secret\"\n",
      "[clients\nvr = \"hidden-secret\"\n",
  };
  for (const char* text : files) {
    SCOPED_TRACE(text);
    engine::LogCapture capture;
    EXPECT_FALSE(service::loadClientsFile(write(text)));
    // Stops the test on a mismatch, because the next line reads the first captured line and needs
    // one to exist.
    ASSERT_EQ(capture.countLevel(engine::LogLevel::Error), 1u);
    EXPECT_EQ(capture.lines()[0].find("hidden-secret"), std::string::npos);
  }
  EXPECT_FALSE(service::loadClientsFile((folder_.path() / "missing.toml").string()));
}

TEST_F(ClientRegistryTest, TheEnvironmentAddsOneClientWhenBothPartsAreSet) {
  service::ClientSecrets clients{{"vr", "from file"}};
  EXPECT_FALSE(service::addClientFromEnvironment(clients));
  setenv("ZARVEX_CLIENT_ID", "vr", 1);
  EXPECT_FALSE(service::addClientFromEnvironment(clients));  // secret missing
  setenv("ZARVEX_CLIENT_SECRET", "from environment", 1);
  EXPECT_TRUE(service::addClientFromEnvironment(clients));
  // The id was already there, so its secret is replaced and the map still has one entry.
  EXPECT_EQ(clients, (service::ClientSecrets{{"vr", "from environment"}}));
}

}  // namespace
