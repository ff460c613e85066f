#include "content/tools/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "zarvex_version.h"

namespace cli {

namespace {

// The help's layout: usage, the program's own words, the options in one column of names.
class Formatter final : public CLI::Formatter {
 public:
  explicit Formatter(std::string usage) : usage_(std::move(usage)) { column_width(26); }
  std::string make_usage(const CLI::App* app, std::string name) const override {
    if (!usage_.empty()) return "\nusage: " + usage_ + "\n";
    return "\n" + CLI::Formatter::make_usage(app, std::move(name));
  }

 private:
  std::string usage_;
};

}  // namespace

std::unique_ptr<CLI::App> makeApp(std::string program, std::string description,
                                  std::string usage) {
  auto app = std::make_unique<CLI::App>(std::move(description), program);
  app->formatter(std::make_shared<Formatter>(std::move(usage)));
  app->option_defaults()->group("options");
  // An option given again wins over the earlier one, so a script's defaults can be overridden.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->set_help_flag("-h,--help", "this text");
  app->set_version_flag("--version", program + " " + std::string(kZarvexVersion), "the version");
  app->get_formatter()->label("Usage", "usage");
  app->get_formatter()->label("OPTIONS", "options");
  app->get_formatter()->label("REQUIRED", "required");
  app->get_formatter()->label("Positionals", "arguments");
  app->option_defaults()->always_capture_default(false);
  return app;
}

Outcome parse(CLI::App& app, std::span<const std::string_view> args) {
  Outcome outcome;
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    outcome.exitCode = 0;
    outcome.output = app.help();
  } catch (const CLI::CallForAllHelp&) {
    outcome.exitCode = 0;
    outcome.output = app.help("", CLI::AppFormatMode::All);
  } catch (const CLI::CallForVersion& version) {
    outcome.exitCode = 0;
    outcome.output = std::string(version.what()) + "\n";
  } catch (const CLI::ParseError& error) {
    outcome.exitCode = kBadArguments;
    outcome.error = error.what();
    // CLI11 checks for missing options before it looks at the ones it did not know; a mistyped
    // name is the better thing to say. It keeps them in the order it was given them (reversed),
    // so they are turned back to the user's order.
    std::vector<std::string> unknown = app.remaining();
    std::reverse(unknown.begin(), unknown.end());
    if (!unknown.empty()) outcome.error = CLI::ExtrasError(unknown).what();
  }
  return outcome;
}

int refuse(std::string_view program, std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\n`%.*s --help` lists the options.\n",
               static_cast<int>(program.size()), program.data(), static_cast<int>(message.size()),
               message.data(), static_cast<int>(program.size()), program.data());
  return kBadArguments;
}

std::optional<int> run(CLI::App& app, std::span<const std::string_view> args) {
  const Outcome outcome = parse(app, args);
  if (!outcome.exitCode) return std::nullopt;
  if (*outcome.exitCode != 0) return refuse(app.get_name(), outcome.error);
  std::fputs(outcome.output.c_str(), stdout);
  return 0;
}

std::optional<int> run(CLI::App& app, int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return run(app, args);
}

CLI::Validator positiveNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double value = 0.0;
        const char* end = text.data() + text.size();
        auto [stop, error] = std::from_chars(text.data(), end, value);
        if (error != std::errc{} || stop != end || !std::isfinite(value) || value <= 0.0)
          return "\"" + text + "\" is not a number above 0";
        return {};
      },
      "");
}

}  // namespace cli
