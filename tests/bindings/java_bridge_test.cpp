/*
 * Runs JavaBridge against a Java class written in C++ and checks both the answers and the errors
 * logged. CounterClass answers the static members and constructs Counter instances; the fixture
 * registers it as test.Counter with a bridge on the Android platform. Tests then reach a Counter
 * only through JavaObject handles, which the bridge hands out. A LogCapture has to exist before
 * the calls whose errors are counted, so several tests create it only after their setup.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bindings/java.h"
#include "engine/log.h"

namespace bindings {
namespace {

// A small class of the test's own with one member of every result type.
class Counter final : public JavaInstance {
 public:
  // The start value is the whole state of an instance. The methods add and absorb change it, so
  // the order of calls in a test matters.
  explicit Counter(std::int32_t start) : JavaInstance("test.Counter"), value_(start) {}
  std::optional<JavaValue> field(std::string_view name) const override {
    // A present JavaValue means the field exists; nullopt means there is no such field, which the
    // bridge reports as an error.
    if (name == "value") return JavaValue(value_);
    return std::nullopt;
  }
  // Matches on name, argument count and argument type together, so a known name with the wrong
  // arguments falls through to the final nullopt, just like an unknown name.
  std::optional<JavaValue> call(std::string_view method, JavaArgs args) override {
    // Stores the sum as well as returning it: from 4, adding 3 answers 7 and leaves 7 behind.
    if (method == "add" && args.size() == 1 && args[0].asInt())
      return JavaValue(value_ += *args[0].asInt());
    if (method == "isPositive" && args.empty()) return JavaValue(value_ > 0);
    if (method == "half" && args.empty()) return JavaValue(static_cast<float>(value_) / 2.0f);
    if (method == "describe" && args.empty())
      return JavaValue("counter at " + std::to_string(value_));
    if (method == "digits" && args.empty()) return JavaValue(std::vector<float>{1.0f, 2.0f});
    // The copy is a separate Counter that starts from the current value, so later changes to it do
    // not reach this one.
    if (method == "copy" && args.empty()) return JavaValue(std::make_shared<Counter>(value_));
    // A null JavaValue is an answer, unlike nullopt, which says that the method was not found.
    if (method == "nothing" && args.empty()) return JavaValue();
    if (method == "absorb" && args.size() == 1) {
      // The cast gives null for an argument that is not a Counter, and the call is then refused
      // with the value unchanged.
      auto* other = dynamic_cast<Counter*>(args[0].asObject());
      if (!other) return std::nullopt;
      value_ += other->value_;
      return JavaValue();
    }
    return std::nullopt;
  }

 private:
  std::int32_t value_;
};

class CounterClass final : public JavaClassDefinition {
 public:
  std::optional<JavaValue> staticField(std::string_view name) const override {
    if (name == "LIMIT") return JavaValue(std::int32_t{99});
    return std::nullopt;
  }
  std::optional<JavaValue> callStatic(std::string_view method, JavaArgs args) override {
    // Takes exactly one float array; 0.5 and 0.25 give 0.75, and an empty array would give 0.
    if (method == "sum" && args.size() == 1 && args[0].asFloatArray()) {
      float sum = 0.0f;
      for (float f : *args[0].asFloatArray()) sum += f;
      return JavaValue(sum);
    }
    return std::nullopt;
  }
  // Accepts a single int. For anything else the null pointer tells the bridge that no constructor
  // fits.
  std::shared_ptr<JavaInstance> construct(JavaArgs args) override {
    if (args.size() == 1 && args[0].asInt()) return std::make_shared<Counter>(*args[0].asInt());
    return nullptr;
  }
};

class JavaBridgeTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test starts with its own bridge and
  // one registered class.
  JavaBridgeTest() : bridge_(engine::Platform::Android) {
    bridge_.registerClass("test.Counter", std::make_shared<CounterClass>());
  }
  // Dereferences the result unchecked, so call it only while the bridge is on Android and can
  // construct the class.
  JavaObject counter(std::int32_t start) { return *bridge_.newObject("test.Counter", start); }

  JavaBridge bridge_;
};

TEST_F(JavaBridgeTest, CallsAnswerWithTheirTypedResults) {
  engine::LogCapture log;
  JavaObject c = counter(4);
  EXPECT_EQ(c.className(), "test.Counter");
  // This call moves the counter from 4 to 7, and the expectations on half, describe and copy below
  // rely on that.
  EXPECT_EQ(c.call<std::int32_t>("add", 3), 7);
  EXPECT_EQ(c.call<bool>("isPositive"), true);
  EXPECT_EQ(c.call<float>("half"), 3.5f);
  EXPECT_EQ(c.call<std::string>("describe"), "counter at 7");
  EXPECT_EQ(c.call<std::vector<float>>("digits"), (std::vector<float>{1.0f, 2.0f}));
  auto copy = c.call<JavaObject>("copy");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->get<std::int32_t>("value"), 7);
  EXPECT_TRUE(c.callVoid("nothing"));

  auto type = bridge_.findClass("test.Counter");
  ASSERT_TRUE(type);
  EXPECT_EQ(type->getStatic<std::int32_t>("LIMIT"), 99);
  EXPECT_EQ(type->callStatic<float>("sum", std::vector<float>{0.5f, 0.25f}), 0.75f);
  // A static member reached through an instance handle, as the system does.
  EXPECT_EQ(c.getStatic<std::int32_t>("LIMIT"), 99);
  EXPECT_EQ(c.callStatic<float>("sum", std::vector<float>{2.0f}), 2.0f);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 0u);
}

TEST_F(JavaBridgeTest, ObjectsPassAsArgumentsByTheirHandles) {
  JavaObject a = counter(2);
  JavaObject b = counter(5);
  EXPECT_TRUE(a.callVoid("absorb", b));
  EXPECT_EQ(a.get<std::int32_t>("value"), 7);
  EXPECT_EQ(b.get<std::int32_t>("value"), 5);
  // An object that comes back is a handle of its own.
  auto copy = a.call<JavaObject>("copy");
  ASSERT_TRUE(copy);
  // The copy goes from 7 to 8 while the original still reads 7, so the two handles name different
  // instances.
  EXPECT_EQ(copy->call<std::int32_t>("add", 1), 8);
  EXPECT_EQ(a.get<std::int32_t>("value"), 7);
}

// A null result read as an object or an array becomes nullopt, the same value a failure gives. The
// error count of zero is what tells the two apart here.
TEST_F(JavaBridgeTest, NullAnswersAreEmptyWithoutAnError) {
  engine::LogCapture log;
  JavaObject c = counter(1);
  EXPECT_EQ(c.call<JavaObject>("nothing"), std::nullopt);
  EXPECT_EQ(c.call<std::vector<float>>("nothing"), std::nullopt);
  // Asking for JavaValue itself keeps the null: the optional is filled and the value inside it is
  // null.
  auto raw = c.call<JavaValue>("nothing");
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->isNull());
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 0u);
}

TEST_F(JavaBridgeTest, EachFailureIsOneErrorNamingItAndAnEmptyResult) {
  struct Case {
    const char* what;
    // Returns true when the bridge call came back empty.
    std::function<bool(JavaBridge&, JavaObject&)> answersNothing;
    // Text that the one logged error must contain, such as add(float) for a call by name and
    // argument types.
    const char* named;
  };
  const Case cases[] = {
      {"unknown class", [](JavaBridge& b, JavaObject&) { return !b.findClass("test.Nope"); },
       "test.Nope"},
      {"unknown class to construct",
       [](JavaBridge& b, JavaObject&) { return !b.newObject("test.Nope"); }, "test.Nope"},
      {"no constructor for these arguments",
       [](JavaBridge& b, JavaObject&) { return !b.newObject("test.Counter", "x"); },
       "test.Counter(String)"},
      {"unknown field", [](JavaBridge&, JavaObject& c) { return !c.get<std::int32_t>("count"); },
       "count"},
      {"unknown static field",
       [](JavaBridge& b, JavaObject&) {
         // The class is registered, so findClass succeeds and the missing static field is the only
         // error of this case.
         return !b.findClass("test.Counter")->getStatic<std::int32_t>("MAX");
       },
       "MAX"},
      {"unknown method", [](JavaBridge&, JavaObject& c) { return !c.call<bool>("reset"); },
       "reset()"},
      {"method with other arguments",
       [](JavaBridge&, JavaObject& c) { return !c.call<std::int32_t>("add", 1.5f); }, "add(float)"},
      {"unknown static method",
       [](JavaBridge&, JavaObject& c) { return !c.callStatic<float>("mean"); }, "mean()"},
      {"result of another type",
       [](JavaBridge&, JavaObject& c) { return !c.call<float>("add", 1); }, "asked for float"},
      {"object asked of a number",
       [](JavaBridge&, JavaObject& c) { return !c.get<JavaObject>("value"); }, "an object"},
  };
  for (const Case& test : cases) {
    // A new counter for each case, since a case may call add and change the value.
    JavaObject c = counter(1);
    engine::LogCapture log;
    EXPECT_TRUE(test.answersNothing(bridge_, c)) << test.what;
    const auto errors = log.lines(engine::LogLevel::Error);
    // Must be an ASSERT, because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1u) << test.what;
    EXPECT_NE(errors[0].find(test.named), std::string::npos) << test.what << ": " << errors[0];
  }
}

TEST_F(JavaBridgeTest, AReleasedHandleAnswersNothingAndSaysSo) {
  JavaObject c = counter(3);
  auto type = bridge_.findClass("test.Counter");
  ASSERT_TRUE(type);
  JavaObject other = counter(1);
  JavaObject moved = std::move(other);
  // This handle is released while moved stays valid, so the absorb call below has a good receiver
  // and a bad argument.
  JavaObject gone = counter(9);
  gone.release();
  c.release();
  type->release();
  EXPECT_FALSE(c.valid());
  EXPECT_FALSE(type->valid());
  EXPECT_FALSE(other.valid());  // a moved-from handle reads as released

  // Starts after the releases. The six refused calls below log in order: five on released handles,
  // then one for the argument.
  engine::LogCapture log;
  EXPECT_EQ(c.call<std::int32_t>("add", 1), std::nullopt);
  EXPECT_EQ(c.get<std::int32_t>("value"), std::nullopt);
  EXPECT_EQ(c.callStatic<float>("sum", std::vector<float>{1.0f}), std::nullopt);
  EXPECT_EQ(type->getStatic<std::int32_t>("LIMIT"), std::nullopt);
  EXPECT_EQ(other.get<std::int32_t>("value"), std::nullopt);
  // A released handle given as an argument is refused before the method runs.
  EXPECT_FALSE(moved.callVoid("absorb", gone));
  // Still 1 rather than 1 + 9 = 10, so absorb did not run. This read succeeds and adds no error to
  // the six.
  EXPECT_EQ(moved.get<std::int32_t>("value"), 1);
  const auto errors = log.lines(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_NE(errors[i].find("released handle"), std::string::npos) << errors[i];
  EXPECT_NE(errors[5].find("argument 1"), std::string::npos) << errors[5];
}

// The platform is checked at each call, not only when a handle is made, so switching it affects
// handles already held.
TEST_F(JavaBridgeTest, OffAndroidTheBridgeAnswersNothing) {
  JavaObject c = counter(3);
  auto type = bridge_.findClass("test.Counter");
  ASSERT_TRUE(type);
  bridge_.setPlatform(engine::Platform::LinuxEditor);

  engine::LogCapture log;
  EXPECT_EQ(bridge_.findClass("test.Counter"), std::nullopt);
  EXPECT_EQ(bridge_.newObject("test.Counter", 1), std::nullopt);
  // Handles taken while on Android answer nothing either.
  EXPECT_EQ(c.call<std::int32_t>("add", 1), std::nullopt);
  EXPECT_EQ(type->getStatic<std::int32_t>("LIMIT"), std::nullopt);
  const auto errors = log.lines(engine::LogLevel::Error);
  ASSERT_EQ(errors.size(), 4u);
  for (const auto& line : errors) EXPECT_NE(line.find("LinuxEditor"), std::string::npos) << line;

  bridge_.setPlatform(engine::Platform::Android);
  // The old handle works again, and 3 + 1 = 4 shows that the add refused earlier never reached the
  // counter.
  EXPECT_EQ(c.call<std::int32_t>("add", 1), 4);
}

TEST(JavaBridge, HandlesOutlivingTheBridgeAnswerNothing) {
  // Declared outside the block so that the handle survives the bridge. The optional stays filled
  // afterwards; it is the read through the handle that comes back empty, with one error.
  std::optional<JavaObject> c;
  {
    JavaBridge bridge(engine::Platform::Android);
    bridge.registerClass("test.Counter", std::make_shared<CounterClass>());
    c = bridge.newObject("test.Counter", 1);
    ASSERT_TRUE(c);
  }
  engine::LogCapture log;
  EXPECT_EQ(c->get<std::int32_t>("value"), std::nullopt);
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 1u);
}

// Three registrations are refused with one error each: a repeated name, an empty name and a null
// definition.
TEST(JavaBridge, RegistrationRefusesEmptyAndRepeatedClasses) {
  JavaBridge bridge(engine::Platform::Android);
  engine::LogCapture log;
  EXPECT_TRUE(bridge.registerClass("test.Counter", std::make_shared<CounterClass>()));
  // Uses a plain JavaClassDefinition, so that LIMIT still reading 99 at the end shows CounterClass
  // was not replaced.
  EXPECT_FALSE(bridge.registerClass("test.Counter", std::make_shared<JavaClassDefinition>()));
  EXPECT_FALSE(bridge.registerClass("", std::make_shared<CounterClass>()));
  EXPECT_FALSE(bridge.registerClass("test.Null", nullptr));
  EXPECT_EQ(log.countLevel(engine::LogLevel::Error), 3u);
  EXPECT_TRUE(bridge.hasClass("test.Counter"));
  EXPECT_FALSE(bridge.hasClass("test.Null"));
  // The first registration stays.
  EXPECT_EQ(bridge.findClass("test.Counter")->getStatic<std::int32_t>("LIMIT"), 99);
}

}  // namespace
}  // namespace bindings
