/*
 * Turns shader text into passes, and shader names into files of a folder. loadShaderSource has
 * shaderFilePath check the name, reads the whole file and hands the text to parseShaderSource,
 * which walks it once, line by line, appending each stage line to the pass opened last. Each
 * failure logs one error and gives an empty optional, so a caller gets a complete source or none.
 * withLampCounts stands apart from that path: it works on the text of one stage and adds the lamp
 * constants to it.
 */
#include "engine/render/shader_source.h"

#include <fstream>
#include <sstream>

#include "engine/log.h"

namespace engine::render {
namespace {

// The result is a view into the caller's text, with nothing copied. Dropping '\r' at the end lets
// files with Windows line endings match the same directives.
std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Refusing empty parts also refuses a leading or doubled slash. Dots are fine within a part, so
// "lit.v2" passes while ".." does not.
bool validPart(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (char c : part) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::optional<ShaderSource> parseShaderSource(std::string_view text, std::string_view name) {
  enum class Stage { None, Vertex, Fragment };
  ShaderSource source;
  // The first pass exists before any line is read, so passes.back() is valid throughout.
  source.passes.emplace_back();
  Stage stage = Stage::None;
  bool seenVertex = false;
  bool seenFragment = false;
  int lineNumber = 0;
  auto fail = [&](const std::string& why) {
    log::error("Shader \"" + std::string(name) + "\", line " + std::to_string(lineNumber) + ": " +
               why);
    return std::nullopt;
  };
  auto closePass = [&]() -> bool { return seenFragment; };
  // A pass that says @lamp_counts must draw meshes: only those get lamps.
  auto lampCountsFit = [&] { return !source.passes.back().lampCounts || seenVertex; };

  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // A last line without a newline gives npos: substr then takes all that is left, and the text
    // is emptied, which ends the loop.
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    const std::string_view line = trimmed(raw);
    if (!line.empty() && line.front() == '@') {
      std::string_view directive = line.substr(1);
      std::string_view argument;
      // "@blend  alpha" is cut at the first blank into "blend" and "  alpha"; trimming the second
      // half allows any number of blanks between them.
      if (const std::size_t space = directive.find_first_of(" \t"); space != std::string_view::npos) {
        argument = trimmed(directive.substr(space));
        directive = directive.substr(0, space);
      }
      if (directive == "pass") {
        // Both checks look at the pass being left, so they must run before emplace_back makes
        // another one the last.
        if (!closePass()) return fail("a pass ends without a fragment stage");
        if (!lampCountsFit()) return fail("@lamp_counts in a pass without a vertex stage");
        source.passes.emplace_back();
        stage = Stage::None;
        seenVertex = seenFragment = false;
      } else if (directive == "blend") {
        if (argument == "opaque") {
          source.passes.back().blend = BlendMode::Opaque;
        } else if (argument == "alpha") {
          source.passes.back().blend = BlendMode::Alpha;
        } else {
          return fail("@blend takes opaque or alpha, not \"" + std::string(argument) + "\"");
        }
      } else if (directive == "lamp_counts") {
        if (!argument.empty()) return fail("@lamp_counts takes nothing after it");
        source.passes.back().lampCounts = true;
      } else if (directive == "vertex") {
        if (seenVertex) return fail("a second vertex stage in one pass");
        seenVertex = true;
        stage = Stage::Vertex;
      } else if (directive == "fragment") {
        if (seenFragment) return fail("a second fragment stage in one pass");
        seenFragment = true;
        stage = Stage::Fragment;
      } else {
        return fail("unknown directive @" + std::string(directive));
      }
      continue;
    }
    std::string* target = nullptr;
    if (stage == Stage::Vertex) target = &source.passes.back().vertex;
    if (stage == Stage::Fragment) target = &source.passes.back().fragment;
    if (target == nullptr) continue;
    // The raw line goes in, indentation included. Directive lines are left out, so the first line
    // of a stage's text is the one after its @vertex or @fragment.
    target->append(raw);
    target->push_back('\n');
  }
  if (!closePass()) {
    ++lineNumber;
    return fail(source.passes.size() == 1 && !seenVertex ? "no fragment stage in the file"
                                                         : "the last pass has no fragment stage");
  }
  if (!lampCountsFit()) {
    ++lineNumber;
    return fail("@lamp_counts in a pass without a vertex stage");
  }
  return source;
}

std::string withLampCounts(std::string_view stage, const LampCounts& counts) {
  const std::string defines = "#define DIRECTIONAL_LAMPS " + std::to_string(counts.directional) +
                              "\n#define POINT_LAMPS " + std::to_string(counts.point) +
                              "\n#define SPOT_LAMPS " + std::to_string(counts.spot) + "\n";
  // GLSL ES wants #version before anything but comments and blank lines.
  std::size_t at = 0;
  while (at < stage.size()) {
    const std::size_t end = stage.find('\n', at);
    const std::string_view line =
        trimmed(stage.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    // rfind with position 0 tests only the start of the line. With counts {1, 2, 0}, "#version 300
    // es" is followed by DIRECTIONAL_LAMPS 1, POINT_LAMPS 2 and SPOT_LAMPS 0, then the rest of the
    // stage.
    if (line.rfind("#version", 0) == 0) {
      const std::size_t after = end == std::string_view::npos ? stage.size() : end + 1;
      std::string out(stage.substr(0, after));
      // A #version line that ends the text has no newline of its own, and the first #define would
      // otherwise run on from it.
      if (end == std::string_view::npos) out.push_back('\n');
      return out + defines + std::string(stage.substr(after));
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return defines + std::string(stage);
}

std::optional<std::filesystem::path> shaderFilePath(const std::filesystem::path& folder,
                                                    std::string_view name) {
  std::string_view rest = name;
  bool valid = !rest.empty();
  while (valid && !rest.empty()) {
    const std::size_t slash = rest.find('/');
    valid = validPart(rest.substr(0, slash));
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    // For "lit/" the slash leaves nothing behind it, so the loop would stop before seeing the
    // empty last part; it is refused here.
    if (slash != std::string_view::npos && rest.empty()) valid = false;
  }
  if (!valid) {
    log::error("Shader name \"" + std::string(name) +
               "\" is not a name of the shader folder (parts of letters, digits, '_', '-', '.')");
    return std::nullopt;
  }
  // The ending is appended as text, so dots in the name stay: "lit.v2" becomes "lit.v2.shader".
  return folder / (std::string(name) + ".shader");
}

std::optional<ShaderSource> loadShaderSource(const std::filesystem::path& folder,
                                             std::string_view name) {
  const auto path = shaderFilePath(folder, name);
  // No log line here, since shaderFilePath has already reported the bad name.
  if (!path) return std::nullopt;
  std::ifstream file(*path, std::ios::binary);
  if (!file) {
    log::error("Shader \"" + std::string(name) + "\": no file " + path->string());
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  // The parser copies what it keeps into the pass strings, so the temporary text may go once it
  // returns. An empty file arrives as empty text and fails there.
  return parseShaderSource(text.str(), name);
}

}  // namespace engine::render
