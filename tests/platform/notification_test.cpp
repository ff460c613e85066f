// A subscription lives exactly as long as its connection, whatever the handlers do to the
// subscriber list while a raise runs.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/notification.h"

namespace platform_test {
namespace {

using Seen = std::vector<std::string>;

// The name is copied into the handler but the list is held by reference, so the list must outlive
// the subscription. Raising 1 through "kept" appends "kept1".
auto recordAs(Seen& seen, std::string name) {
  return [&seen, name](int value) { seen.push_back(name + std::to_string(value)); };
}

TEST(Notification, AConnectionUnsubscribesWhenItGoesOrIsReplaced) {
  Notification<int> changed;
  Seen seen;
  Notification<int>::Connection kept = changed.connect(recordAs(seen, "kept"));
  {
    const auto scoped = changed.connect(recordAs(seen, "scoped"));
    changed.raise(1);
  }
  changed.raise(2);
  // The new handler is connected first; the assignment then drops the old subscription, so the
  // third raise reaches "new" and no longer "kept".
  kept = changed.connect(recordAs(seen, "new"));
  changed.raise(3);
  EXPECT_EQ(seen, (Seen{"kept1", "scoped1", "kept2", "new3"}));
  EXPECT_EQ(changed.subscriberCount(), 1u);
  EXPECT_FALSE(changed.connect(nullptr).connected()) << "an empty handler is not added";
  EXPECT_EQ(changed.subscriberCount(), 1u);
}

TEST(Notification, AHandlerMayDisconnectItselfAndOthersOrSubscribeDuringARaise) {
  Notification<int> raised;
  Seen seen;
  // Declared ahead of the handlers, which capture these connections by reference and use them
  // while a raise runs.
  Notification<int>::Connection first, second, third, late;
  first = raised.connect([&](int value) {
    recordAs(seen, "first")(value);
    first.disconnect();
    // The second handler is still waiting its turn in this raise and must be skipped: "second1" is
    // missing from the expected list.
    second.disconnect();
  });
  second = raised.connect(recordAs(seen, "second"));
  third = raised.connect([&](int value) {
    recordAs(seen, "third")(value);
    // A handler added during raise 1 is first called in raise 2, hence "late2" without "late1".
    // The check keeps raise 2 from replacing it.
    if (!late.connected()) late = raised.connect(recordAs(seen, "late"));
  });
  raised.raise(1);
  raised.raise(2);
  EXPECT_EQ(seen, (Seen{"first1", "third1", "third2", "late2"}));
  EXPECT_FALSE(first.connected());
  EXPECT_FALSE(second.connected());
}

TEST(Notification, AConnectionOutlivingItsNotificationOrAClearIsHarmless) {
  Notification<>::Connection orphan;
  Notification<>::Connection cleared;
  {
    auto gone = std::make_unique<Notification<>>();
    orphan = gone->connect([] {});
    Notification<> kept;
    cleared = kept.connect([] {});
    kept.clear();
    EXPECT_FALSE(cleared.connected());
    EXPECT_FALSE(kept.hasSubscribers());
    // Its notification lives until the end of this block, so the connection changes state only
    // after it.
    EXPECT_TRUE(orphan.connected());
  }
  EXPECT_FALSE(orphan.connected());
  orphan.disconnect();
  cleared.disconnect();
}

}  // namespace
}  // namespace platform_test
