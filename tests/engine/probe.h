#pragma once
// A component that writes every hook call into a shared journal, so tests can pin the order in
// which the frame loop calls components.

#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/world.h"

namespace engine::test {

using Journal = std::vector<std::string>;

class Probe : public ComponentBase<Probe> {
 public:
  Probe(Journal& j, std::string l) : journal(&j), label(std::move(l)) {}

  Journal* journal;
  std::string label;

  void note(const std::string& what) {
    if (journal) journal->push_back(label + "." + what);
  }

  void Ping() { note("Ping"); }
  void Pong() { note("Pong"); }

  std::span<const NamedOperation> operations() const override {
    static constexpr NamedOperation table[] = {operation<&Probe::Ping>("Ping"),
                                               operation<&Probe::Pong>("Pong")};
    return table;
  }

 protected:
  void onCreate() override { note("create"); }
  void onEnable() override { note("enable"); }
  void onStart() override { note("start"); }
  void onUpdate() override { note("update"); }
  void onLateUpdate() override { note("late"); }
  void onGui() override { note("gui"); }
  void onDisable() override { note("disable"); }
  void onDestroy() override { note("destroy"); }
  void onApplicationQuit() override { note("quit"); }
};

}  // namespace engine::test
