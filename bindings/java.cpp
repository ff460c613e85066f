/*
 * Carries out reads, calls and constructions asked for through handles and the bridge by passing
 * them to registered class definitions and live instances. The bridge owns one shared state, the
 * platform and the class registry, and handles hold it weakly, so each access locks it anew.
 * Access through a handle checks first that the handle is unreleased, then that the bridge exists
 * and is on Android, then the arguments, then the class or member; the first check that fails logs
 * its line and ends the request. Raw answers then go through the typed conversions, which turn a
 * Java null into an empty result.
 */
#include "bindings/java.h"

#include <string>

#include "engine/log.h"

namespace bindings {

struct JavaBridgeState {
  engine::Platform platform;
  // The transparent comparator lets a lookup take a string_view without building a string first.
  std::map<std::string, std::shared_ptr<JavaClassDefinition>, std::less<>> classes;
};

namespace {

void fail(std::string_view what) { engine::log::error("Java: " + std::string(what)); }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// "name(type, type)", the way a missing method is named in the log.
std::string signature(std::string_view name, JavaArgs args) {
  // Argument types stand in for declared parameter types: "set" called with 5 and "a" gives
  // "set(int, String)", and a null argument shows as "null".
  std::string out(name);
  out += '(';
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    out += args[i].typeName();
  }
  return out + ')';
}

// The bridge's state when it may answer `what` of `owner`; otherwise logs why not.
std::shared_ptr<JavaBridgeState> answering(const std::weak_ptr<JavaBridgeState>& weak,
                                           std::string_view owner, std::string_view what) {
  // The strong pointer returned here keeps the state alive while the caller holds it, so a static
  // call can finish even if the bridge is destroyed during it.
  auto state = weak.lock();
  if (!state) {
    fail("the bridge is gone; " + quoted(what) + " of " + quoted(owner) + " answers nothing");
    return nullptr;
  }
  // The platform is read at each access, so setPlatform() also affects handles that were given out
  // earlier.
  if (state->platform != engine::Platform::Android) {
    fail("the bridge answers only on Android, not on " +
         std::string(engine::platformName(state->platform)) + "; " + quoted(what) + " of " +
         quoted(owner) + " answers nothing");
    return nullptr;
  }
  return state;
}

// A released handle is stored as a null value with a flag beside it. Without this check the callee
// would receive an ordinary Java null. The position in the log counts from 1.
bool argumentsUsable(JavaArgs args, std::string_view owner, std::string_view member) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].fromReleasedHandle()) {
      fail("argument " + std::to_string(i + 1) + " of " + quoted(member) + " of " + quoted(owner) +
           " is a released handle");
      return false;
    }
  }
  return true;
}

// The pointer is borrowed from the registry. It stays good as long as the state lives, because
// registration neither replaces nor removes an entry.
JavaClassDefinition* classOf(JavaBridgeState& state, std::string_view name) {
  const auto it = state.classes.find(name);
  if (it == state.classes.end()) {
    fail("no class " + quoted(name));
    return nullptr;
  }
  return it->second.get();
}

std::optional<JavaValue> staticFieldOf(JavaBridgeState& state, std::string_view className,
                                       std::string_view field) {
  JavaClassDefinition* definition = classOf(state, className);
  if (!definition) return std::nullopt;
  auto value = definition->staticField(field);
  // An empty optional means there is no such field. A field holding a Java null comes back as a
  // value of type Null and passes without a log line.
  if (!value) fail("no static field " + quoted(field) + " in class " + quoted(className));
  return value;
}

std::optional<JavaValue> staticCallOf(JavaBridgeState& state, std::string_view className,
                                      std::string_view method, JavaArgs args) {
  // Arguments are checked before the class is looked up, so a call wrong in both ways logs only
  // the released handle.
  if (!argumentsUsable(args, className, method)) return std::nullopt;
  JavaClassDefinition* definition = classOf(state, className);
  if (!definition) return std::nullopt;
  auto value = definition->callStatic(method, args);
  if (!value)
    fail("no static method " + quoted(signature(method, args)) + " in class " + quoted(className));
  return value;
}

}  // namespace

// A null pointer leaves the variant at its empty first alternative, so type() gives Null, not
// Object. typeName() relies on this when it dereferences the object.
JavaValue::JavaValue(std::shared_ptr<JavaInstance> object) {
  if (object) value_ = std::move(object);
}

JavaValue::JavaValue(const JavaObject& object) {
  if (object.instance_)
    value_ = object.instance_;
  else
    releasedHandle_ = true;
}

// The cases follow the order of the alternatives in value_, with the empty state at index 0.
// Adding or reordering an alternative means changing this switch too.
JavaValue::Type JavaValue::type() const {
  switch (value_.index()) {
    case 1:
      return Type::Bool;
    case 2:
      return Type::Int;
    case 3:
      return Type::Float;
    case 4:
      return Type::String;
    case 5:
      return Type::FloatArray;
    case 6:
      return Type::Object;
    default:
      return Type::Null;
  }
}

JavaInstance* JavaValue::asObject() const {
  const auto* object = std::get_if<std::shared_ptr<JavaInstance>>(&value_);
  return object ? object->get() : nullptr;
}

// The result is a reference, so a value of another type needs an empty pointer that outlives the
// call; the static one serves all of them.
const std::shared_ptr<JavaInstance>& JavaValue::objectRef() const {
  static const std::shared_ptr<JavaInstance> kNone;
  const auto* object = std::get_if<std::shared_ptr<JavaInstance>>(&value_);
  return object ? *object : kNone;
}

std::string JavaValue::typeName() const {
  switch (type()) {
    case Type::Null:
      return releasedHandle_ ? "released handle" : "null";
    case Type::Bool:
      return "boolean";
    case Type::Int:
      return "int";
    case Type::Float:
      return "float";
    case Type::String:
      return "String";
    case Type::FloatArray:
      return "float[]";
    case Type::Object:
      return asObject()->className();
  }
  return "null";
}

// The defaults answer "no such member", so a subclass overrides only the lookups it supports. An
// override must return an engaged null value for a void method, since an empty optional is logged
// as a missing one.
std::optional<JavaValue> JavaInstance::field(std::string_view) const { return std::nullopt; }
std::optional<JavaValue> JavaInstance::call(std::string_view, JavaArgs) { return std::nullopt; }

std::optional<JavaValue> JavaClassDefinition::staticField(std::string_view) const {
  return std::nullopt;
}
std::optional<JavaValue> JavaClassDefinition::callStatic(std::string_view, JavaArgs) {
  return std::nullopt;
}
std::shared_ptr<JavaInstance> JavaClassDefinition::construct(JavaArgs) { return nullptr; }

std::optional<JavaValue> JavaClass::getStaticValue(std::string_view field) const {
  if (released_) {
    fail("static field " + quoted(field) + " asked of a released handle of class " + quoted(name_));
    return std::nullopt;
  }
  auto state = answering(state_, name_, field);
  if (!state) return std::nullopt;
  return staticFieldOf(*state, name_, field);
}

std::optional<JavaValue> JavaClass::callStaticValue(std::string_view method,
                                                    std::vector<JavaValue> args) const {
  if (released_) {
    fail("static method " + quoted(method) + " called through a released handle of class " +
         quoted(name_));
    return std::nullopt;
  }
  auto state = answering(state_, name_, method);
  if (!state) return std::nullopt;
  return staticCallOf(*state, name_, method, args);
}

// The instance must not be null. The class name is read from the member because the parameter has
// already been moved from, which works only while instance_ is declared before className_.
JavaObject::JavaObject(std::weak_ptr<JavaBridgeState> state, std::shared_ptr<JavaInstance> instance)
    : state_(std::move(state)),
      instance_(std::move(instance)),
      className_(instance_->className()) {}

std::optional<JavaValue> JavaObject::getValue(std::string_view field) const {
  if (!instance_) {
    fail("field " + quoted(field) + " asked of a released handle of " + quoted(className_));
    return std::nullopt;
  }
  if (!answering(state_, className_, field)) return std::nullopt;
  // The instance answers directly, without the registry, so its class need not be registered for
  // fields and instance methods to work.
  auto value = instance_->field(field);
  if (!value) fail("no field " + quoted(field) + " in class " + quoted(className_));
  return value;
}

std::optional<JavaValue> JavaObject::callValue(std::string_view method,
                                               std::vector<JavaValue> args) const {
  if (!instance_) {
    fail("method " + quoted(method) + " called through a released handle of " + quoted(className_));
    return std::nullopt;
  }
  if (!answering(state_, className_, method)) return std::nullopt;
  if (!argumentsUsable(args, className_, method)) return std::nullopt;
  auto value = instance_->call(method, args);
  if (!value)
    fail("no method " + quoted(signature(method, args)) + " in class " + quoted(className_));
  return value;
}

std::optional<JavaValue> JavaObject::getStaticValue(std::string_view field) const {
  if (!instance_) {
    fail("static field " + quoted(field) + " asked of a released handle of " + quoted(className_));
    return std::nullopt;
  }
  auto state = answering(state_, className_, field);
  if (!state) return std::nullopt;
  // Statics go through the registry by the object's class name, so an instance whose class is not
  // registered under that name gets a "no class" error here.
  return staticFieldOf(*state, className_, field);
}

std::optional<JavaValue> JavaObject::callStaticValue(std::string_view method,
                                                     std::vector<JavaValue> args) const {
  if (!instance_) {
    fail("static method " + quoted(method) + " called through a released handle of " +
         quoted(className_));
    return std::nullopt;
  }
  auto state = answering(state_, className_, method);
  if (!state) return std::nullopt;
  return staticCallOf(*state, className_, method, args);
}

// Types must match exactly, with no conversion between numbers: a field "level" of "Battery"
// holding an int but read as float logs that it answers int, asked for float.
void java_detail::logTypeMismatch(std::string_view owner, std::string_view member,
                                  const JavaValue& actual, std::string_view wanted) {
  fail(quoted(member) + " of " + quoted(owner) + " answers " + actual.typeName() + ", asked for " +
       std::string(wanted));
}

std::optional<JavaObject> JavaResult<JavaObject>::from(const std::weak_ptr<JavaBridgeState>& state,
                                                       const std::optional<JavaValue>& value,
                                                       std::string_view owner,
                                                       std::string_view member) {
  // A missing value was already logged by the lookup that produced it, and a Java null is a valid
  // answer, so neither writes a line here.
  if (!value || value->isNull()) return std::nullopt;
  if (value->type() != JavaValue::Type::Object) {
    java_detail::logTypeMismatch(owner, member, *value, "an object");
    return std::nullopt;
  }
  // The new handle shares ownership of the instance, so releasing it leaves other handles to the
  // same object working.
  return JavaObject(state, value->objectRef());
}

JavaBridge::JavaBridge(engine::Platform platform)
    : state_(std::make_shared<JavaBridgeState>(JavaBridgeState{platform, {}})) {}

JavaBridge::~JavaBridge() = default;

engine::Platform JavaBridge::platform() const { return state_->platform; }
void JavaBridge::setPlatform(engine::Platform platform) { state_->platform = platform; }

bool JavaBridge::registerClass(std::string name, std::shared_ptr<JavaClassDefinition> definition) {
  if (name.empty() || !definition) {
    fail("a class needs a name and a definition; registration refused");
    return false;
  }
  // Keeping the first registration also protects class handles, which store only a name and would
  // otherwise switch to another definition unnoticed.
  if (state_->classes.contains(name)) {
    fail("class " + quoted(name) + " is registered already; the first registration stays");
    return false;
  }
  state_->classes.emplace(std::move(name), std::move(definition));
  return true;
}

// Looks at the registry alone: it logs nothing and gives the same answer on any platform.
bool JavaBridge::hasClass(std::string_view name) const {
  return state_->classes.find(name) != state_->classes.end();
}

std::optional<JavaClass> JavaBridge::findClass(std::string_view name) const {
  if (!answering(state_, name, "class")) return std::nullopt;
  // The definition found is not kept. The handle looks the name up again at each access, so this
  // only makes an unknown class fail early.
  if (!classOf(*state_, name)) return std::nullopt;
  return JavaClass(state_, std::string(name));
}

std::optional<JavaObject> JavaBridge::newObjectWith(std::string_view className,
                                                    std::vector<JavaValue> args) const {
  if (!answering(state_, className, "constructor")) return std::nullopt;
  if (!argumentsUsable(args, className, "constructor")) return std::nullopt;
  JavaClassDefinition* definition = classOf(*state_, className);
  if (!definition) return std::nullopt;
  // A null instance means no constructor takes these arguments. It has to be caught before the
  // handle is made, whose constructor reads the class name through the pointer.
  auto instance = definition->construct(args);
  if (!instance) {
    fail("no constructor " + quoted(signature(className, args)) + " in class " + quoted(className));
    return std::nullopt;
  }
  return JavaObject(state_, std::move(instance));
}

}  // namespace bindings
