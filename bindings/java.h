#pragma once
// The Java bridge: the system reaches the Android side through it by class name, reads static
// and instance fields, constructs objects and calls methods with typed results, as an engine's
// Android bridge does. The classes behind the names are simulated ones, registered by whoever
// provides them (the simulated phone); this header knows none of them.
//
// Handles (`JavaClass`, `JavaObject`) are local references: move-only, released when they go
// out of scope or by `release()`. A released handle answers nothing and says so in the log.
//
// Every failure (an unknown class, field or method, arguments no constructor or method takes,
// a result of another type than asked for, a released handle, a bridge that is gone, running on
// a platform other than Android) writes one error line and gives an empty result; nothing
// throws. A Java null (a method that answers null, a void method) gives an empty result too,
// without a log line, since it is an answer and not a failure of the bridge.
//
// The bridge answers only while its platform is Android, as the real one exists only there.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/device.h"

namespace bindings {

class JavaInstance;
class JavaObject;
struct JavaBridgeState;

// One value crossing the bridge, as an argument or a result: null, boolean, int, float,
// String, float[] or an object.
class JavaValue {
 public:
  enum class Type { Null, Bool, Int, Float, String, FloatArray, Object };

  JavaValue() = default;
  JavaValue(std::nullptr_t) {}
  JavaValue(bool value) : value_(value) {}
  JavaValue(std::int32_t value) : value_(value) {}
  JavaValue(float value) : value_(value) {}
  JavaValue(const char* value) : value_(std::string(value)) {}
  JavaValue(std::string value) : value_(std::move(value)) {}
  JavaValue(std::string_view value) : value_(std::string(value)) {}
  JavaValue(std::vector<float> value) : value_(std::move(value)) {}
  // A null instance is a Java null.
  JavaValue(std::shared_ptr<JavaInstance> object);
  // The object behind the handle; a released handle makes an argument the bridge refuses.
  JavaValue(const JavaObject& object);
  // Other pointers would pass silently as booleans; pass the handle itself.
  template <class T>
  JavaValue(T*) = delete;

  Type type() const;
  bool isNull() const { return type() == Type::Null; }
  // Each gives null when the value is of another type.
  const bool* asBool() const { return std::get_if<bool>(&value_); }
  const std::int32_t* asInt() const { return std::get_if<std::int32_t>(&value_); }
  const float* asFloat() const { return std::get_if<float>(&value_); }
  const std::string* asString() const { return std::get_if<std::string>(&value_); }
  const std::vector<float>* asFloatArray() const {
    return std::get_if<std::vector<float>>(&value_);
  }
  JavaInstance* asObject() const;
  const std::shared_ptr<JavaInstance>& objectRef() const;
  // True for an argument made from a released handle.
  bool fromReleasedHandle() const { return releasedHandle_; }
  // The Java spelling of the type: "null", "boolean", "int", "float", "String", "float[]" or
  // the class name of the object.
  std::string typeName() const;

 private:
  std::variant<std::monostate, bool, std::int32_t, float, std::string, std::vector<float>,
               std::shared_ptr<JavaInstance>>
      value_;
  bool releasedHandle_ = false;
};

using JavaArgs = std::span<const JavaValue>;

// The behaviour of one simulated Java object. Both lookups answer nothing (no value) when the
// object has no such field, or no method of that name taking these arguments; the bridge then
// logs the failure. A method without result answers a null value.
class JavaInstance {
 public:
  explicit JavaInstance(std::string className) : className_(std::move(className)) {}
  virtual ~JavaInstance() = default;
  JavaInstance(const JavaInstance&) = delete;
  JavaInstance& operator=(const JavaInstance&) = delete;

  const std::string& className() const { return className_; }
  virtual std::optional<JavaValue> field(std::string_view name) const;
  virtual std::optional<JavaValue> call(std::string_view method, JavaArgs args);

 private:
  std::string className_;
};

// The class-level behaviour of one simulated Java class: static fields, static methods and
// constructors, with the same "no value means no such member" rule as `JavaInstance`.
class JavaClassDefinition {
 public:
  virtual ~JavaClassDefinition() = default;
  virtual std::optional<JavaValue> staticField(std::string_view name) const;
  virtual std::optional<JavaValue> callStatic(std::string_view method, JavaArgs args);
  // Null: the class has no constructor taking these arguments.
  virtual std::shared_ptr<JavaInstance> construct(JavaArgs args);
};

// Type-checked conversion of a bridge answer to a result type. Supported results: bool,
// std::int32_t, float, std::string, std::vector<float> (float[]), JavaObject, and JavaValue
// (the raw answer, any type).
template <class T>
struct JavaResult;

// A handle to a class, from `JavaBridge::findClass`.
class JavaClass {
 public:
  // A moved-from handle reads as released.
  JavaClass(JavaClass&& other) noexcept
      : state_(std::move(other.state_)),
        name_(other.name_),
        released_(std::exchange(other.released_, true)) {}
  JavaClass& operator=(JavaClass&& other) noexcept {
    if (this != &other) {
      state_ = std::move(other.state_);
      name_ = other.name_;
      released_ = std::exchange(other.released_, true);
    }
    return *this;
  }
  ~JavaClass() = default;

  // The class name; kept after release so log lines can name it.
  const std::string& name() const { return name_; }
  bool valid() const { return !released_; }
  void release() { released_ = true; }

  template <class T>
  std::optional<T> getStatic(std::string_view field) const {
    return JavaResult<T>::from(state_, getStaticValue(field), name_, field);
  }
  template <class T, class... A>
  std::optional<T> callStatic(std::string_view method, A&&... args) const {
    return JavaResult<T>::from(
        state_, callStaticValue(method, {JavaValue(std::forward<A>(args))...}), name_, method);
  }
  // For methods whose result is not used: true when the method was found and ran.
  template <class... A>
  bool callStaticVoid(std::string_view method, A&&... args) const {
    return callStaticValue(method, {JavaValue(std::forward<A>(args))...}).has_value();
  }

 private:
  friend class JavaBridge;
  JavaClass(std::weak_ptr<JavaBridgeState> state, std::string name)
      : state_(std::move(state)), name_(std::move(name)) {}
  std::optional<JavaValue> getStaticValue(std::string_view field) const;
  std::optional<JavaValue> callStaticValue(std::string_view method,
                                           std::vector<JavaValue> args) const;

  std::weak_ptr<JavaBridgeState> state_;
  std::string name_;
  bool released_ = false;
};

// A handle to a Java object, from a constructor, a field or a call.
class JavaObject {
 public:
  // A moved-from handle reads as released.
  JavaObject(JavaObject&& other) noexcept
      : state_(std::move(other.state_)),
        instance_(std::exchange(other.instance_, nullptr)),
        className_(other.className_) {}
  JavaObject& operator=(JavaObject&& other) noexcept {
    if (this != &other) {
      state_ = std::move(other.state_);
      instance_ = std::exchange(other.instance_, nullptr);
      className_ = other.className_;
    }
    return *this;
  }
  ~JavaObject() = default;

  // The object's class name; kept after release so log lines can name it.
  const std::string& className() const { return className_; }
  bool valid() const { return instance_ != nullptr; }
  void release() { instance_ = nullptr; }

  template <class T>
  std::optional<T> get(std::string_view field) const {
    return JavaResult<T>::from(state_, getValue(field), className_, field);
  }
  template <class T, class... A>
  std::optional<T> call(std::string_view method, A&&... args) const {
    return JavaResult<T>::from(state_, callValue(method, {JavaValue(std::forward<A>(args))...}),
                               className_, method);
  }
  template <class... A>
  bool callVoid(std::string_view method, A&&... args) const {
    return callValue(method, {JavaValue(std::forward<A>(args))...}).has_value();
  }
  // A static member of the object's class, reached through this handle.
  template <class T>
  std::optional<T> getStatic(std::string_view field) const {
    return JavaResult<T>::from(state_, getStaticValue(field), className_, field);
  }
  template <class T, class... A>
  std::optional<T> callStatic(std::string_view method, A&&... args) const {
    return JavaResult<T>::from(
        state_, callStaticValue(method, {JavaValue(std::forward<A>(args))...}), className_, method);
  }

 private:
  friend class JavaBridge;
  friend class JavaValue;
  template <class T>
  friend struct JavaResult;
  JavaObject(std::weak_ptr<JavaBridgeState> state, std::shared_ptr<JavaInstance> instance);
  std::optional<JavaValue> getValue(std::string_view field) const;
  std::optional<JavaValue> callValue(std::string_view method, std::vector<JavaValue> args) const;
  std::optional<JavaValue> getStaticValue(std::string_view field) const;
  std::optional<JavaValue> callStaticValue(std::string_view method,
                                           std::vector<JavaValue> args) const;

  std::weak_ptr<JavaBridgeState> state_;
  std::shared_ptr<JavaInstance> instance_;
  std::string className_;
};

// The bridge: the registry of simulated classes and the entry to them by name. The components
// that reach Java find it among their world's services (world().services().get<JavaBridge>()),
// where the phone attaches it (sim/simulated_phone.h); none there is a phone without Java.
class JavaBridge {
 public:
  explicit JavaBridge(engine::Platform platform);
  // Handles still alive afterwards answer nothing.
  ~JavaBridge();
  JavaBridge(const JavaBridge&) = delete;
  JavaBridge& operator=(const JavaBridge&) = delete;

  engine::Platform platform() const;
  void setPlatform(engine::Platform platform);

  // Makes a class reachable by its name. An empty name, a null definition or a name already
  // registered is refused with an error (the first registration stays).
  bool registerClass(std::string name, std::shared_ptr<JavaClassDefinition> definition);
  bool hasClass(std::string_view name) const;

  std::optional<JavaClass> findClass(std::string_view name) const;
  // Constructs an object of the class with these arguments.
  template <class... A>
  std::optional<JavaObject> newObject(std::string_view className, A&&... args) const {
    return newObjectWith(className, {JavaValue(std::forward<A>(args))...});
  }
  std::optional<JavaObject> newObjectWith(std::string_view className,
                                          std::vector<JavaValue> args) const;

 private:
  std::shared_ptr<JavaBridgeState> state_;
};

template <class T>
struct JavaResult {
  static_assert(sizeof(T) == 0,
                "results are bool, std::int32_t, float, std::string, std::vector<float>, "
                "JavaObject or JavaValue");
};

namespace java_detail {
// Logs that `member` of `owner` answered `actual` where `wanted` was asked for.
void logTypeMismatch(std::string_view owner, std::string_view member, const JavaValue& actual,
                     std::string_view wanted);
template <class T, const T* (JavaValue::*Get)() const>
std::optional<T> extract(const std::optional<JavaValue>& value, std::string_view owner,
                         std::string_view member, std::string_view wanted) {
  if (!value || value->isNull()) return std::nullopt;
  if (const T* v = ((*value).*Get)()) return *v;
  logTypeMismatch(owner, member, *value, wanted);
  return std::nullopt;
}
}  // namespace java_detail

template <>
struct JavaResult<JavaValue> {
  static std::optional<JavaValue> from(const std::weak_ptr<JavaBridgeState>&,
                                       std::optional<JavaValue> value, std::string_view,
                                       std::string_view) {
    return value;
  }
};
template <>
struct JavaResult<bool> {
  static std::optional<bool> from(const std::weak_ptr<JavaBridgeState>&,
                                  const std::optional<JavaValue>& value, std::string_view owner,
                                  std::string_view member) {
    return java_detail::extract<bool, &JavaValue::asBool>(value, owner, member, "boolean");
  }
};
template <>
struct JavaResult<std::int32_t> {
  static std::optional<std::int32_t> from(const std::weak_ptr<JavaBridgeState>&,
                                          const std::optional<JavaValue>& value,
                                          std::string_view owner, std::string_view member) {
    return java_detail::extract<std::int32_t, &JavaValue::asInt>(value, owner, member, "int");
  }
};
template <>
struct JavaResult<float> {
  static std::optional<float> from(const std::weak_ptr<JavaBridgeState>&,
                                   const std::optional<JavaValue>& value, std::string_view owner,
                                   std::string_view member) {
    return java_detail::extract<float, &JavaValue::asFloat>(value, owner, member, "float");
  }
};
template <>
struct JavaResult<std::string> {
  static std::optional<std::string> from(const std::weak_ptr<JavaBridgeState>&,
                                         const std::optional<JavaValue>& value,
                                         std::string_view owner, std::string_view member) {
    return java_detail::extract<std::string, &JavaValue::asString>(value, owner, member, "String");
  }
};
template <>
struct JavaResult<std::vector<float>> {
  static std::optional<std::vector<float>> from(const std::weak_ptr<JavaBridgeState>&,
                                                const std::optional<JavaValue>& value,
                                                std::string_view owner, std::string_view member) {
    return java_detail::extract<std::vector<float>, &JavaValue::asFloatArray>(value, owner, member,
                                                                              "float[]");
  }
};
template <>
struct JavaResult<JavaObject> {
  static std::optional<JavaObject> from(const std::weak_ptr<JavaBridgeState>& state,
                                        const std::optional<JavaValue>& value,
                                        std::string_view owner, std::string_view member);
};

}  // namespace bindings
