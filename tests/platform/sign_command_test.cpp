// `zarvex sign`, run as the integrator runs it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/client_fixture.h"

namespace platform_test {
namespace {

// The status stays -1 if the program could not be started or did not exit normally, which no test
// here takes for an exit code.
struct SignRun {
  int status = -1;
  std::string out;
};

// Runs the program with the secret in the environment (or not) and collects what it printed.
SignRun runSign(const std::string& arguments, const std::string& secret) {
  // With an empty secret the variable is removed, so that one set in the surrounding shell cannot
  // slip in. The text goes to a shell unquoted: secrets and arguments must hold no characters that
  // mean something to it.
  std::string command =
      secret.empty() ? "env -u ZARVEX_CLIENT_SECRET " : "env ZARVEX_CLIENT_SECRET=" + secret + " ";
  // The pipe carries only standard output, so the errors are sent there too. Checks that the
  // secret is not printed thus cover both.
  command += std::string(ZARVEX_BINARY) + " sign " + arguments + " 2>&1";
  SignRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 512> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    run.out.append(buffer.data(), n);
  // Closing waits for the program and returns a wait status, from which the exit code still has to
  // be extracted.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(SignCommand, PrintsTheHeaderOfAGetWithoutQueryOrBody) {
  // The test vector's key, not a deployment's secret.
  const SignRun run =
      runSign("--client-id zarvex-vr --verb GET --path /v3/_ping --timestamp 1552000000",
              "test-vector-key");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out,
            "Signature clientId=\"zarvex-vr\",algorithm=\"hmac-sha256\",timestamp=\"1552000000\","
            "signature=\"hnL2K55X4aYmCzTv1sTudM/8y+pXPYInU4PmR/LaiDg=\"\n");
}

TEST(SignCommand, SignsABodyFileAndAQueryAsGivenWithTheSecretFromAFile) {
  TempFolder folder;
  // Written in binary and without a final newline, because the body is hashed byte by byte.
  std::ofstream(folder.path() / "body.json", std::ios::binary)
      << "{\"email\":\"j\xC3\xBCrgen@example.de\"}";
  std::ofstream(folder.path() / "secret") << "test-vector-key\n";
  // The empty secret leaves the variable unset, so the key can come only from the file.
  const SignRun run = runSign(
      "--client-id zarvex-vr --verb POST --path /v3/users/signin/device "
      "--body-file " +
          (folder.path() / "body.json").string() + " --secret-file " +
          (folder.path() / "secret").string() + " --timestamp 1552000000",
      "");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("signature=\"OADVyWrcV0zL36YvGbeHif7dI+Z1QcGwRZUkgsOFClY=\""),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("test-vector-key"), std::string::npos);
}

TEST(SignCommand, ExplainsTheStringToSignWithTheEmptyTextHashes) {
  const SignRun run = runSign(
      "--client-id zarvex-vr --verb GET --path /v3/_ping --timestamp 1552000000 --explain",
      "test-vector-key");
  EXPECT_EQ(run.status, 0) << run.out;
  // The long value is the MD5 of an empty text. A missing query or body is hashed as empty text
  // and not left out of the string.
  EXPECT_NE(run.out.find("string to sign: clientId=zarvex-vr;HTTPVerb=GET;path=/v3/_ping;"
                         "query=d41d8cd98f00b204e9800998ecf8427e;"
                         "body=d41d8cd98f00b204e9800998ecf8427e;timestamp=1552000000;\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("test-vector-key"), std::string::npos);
}

TEST(SignCommand, RefusesBadArgumentsWithExitTwoAndAPointerToTheHelp) {
  // In order: no client id, no timestamp, a path without its leading slash, a negative timestamp,
  // one with a leading zero, a body given twice and an unknown option. The secret is present each
  // time, so the refusal is due to the arguments.
  for (const char* arguments :
       {"--verb GET --path /v3/_ping --timestamp 1", "--client-id c --verb GET --path /v3/_ping",
        "--client-id c --verb GET --path v3 --timestamp 1",
        "--client-id c --verb GET --path /v3 --timestamp -5",
        "--client-id c --verb GET --path /v3 --timestamp 0100",
        "--client-id c --verb GET --path /v3 --timestamp 1 --body a --body-file b",
        "--client-id c --verb GET --path /v3 --timestamp 1 --colour blue"}) {
    const SignRun run = runSign(arguments, "any");
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.out.find("`zarvex sign --help` lists the options"), std::string::npos) << arguments;
  }
  // The reverse case: the arguments are complete and only the secret is missing, so the message
  // has to name the variable.
  const SignRun noSecret = runSign("--client-id c --verb GET --path /v3 --timestamp 1", "");
  EXPECT_EQ(noSecret.status, 2);
  EXPECT_NE(noSecret.out.find("ZARVEX_CLIENT_SECRET"), std::string::npos);
}

}  // namespace
}  // namespace platform_test
