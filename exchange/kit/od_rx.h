#pragma once

// The kit's object runtime: reference-counted objects with class descriptors, the class
// registry, the service dictionary, the built-in module table with loading by name, and the
// counted initialise/uninitialise around them.
//
// Ownership: every OdRxObject starts with one reference, held by whoever created it, and is
// freed when the last reference is released; OdSmartPtr holds one reference. The runtime owns
// the registered classes, the service dictionary's entries and the loaded modules until they
// are removed or the kit shuts down; it borrows the system-services object.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class OdRxClass;
class OdDbSystemServices;

class OdRxObject {
 public:
  OdRxObject() = default;
  OdRxObject(const OdRxObject&) = delete;
  OdRxObject& operator=(const OdRxObject&) = delete;
  virtual ~OdRxObject() = default;

  void addRef() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() const noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  long numRefs() const noexcept { return refs_.load(std::memory_order_relaxed); }

  // The object's class descriptor (registered or built-in).
  virtual const OdRxClass* isA() const;
  // True when the object's class is `cls` or derives from it.
  bool isKindOf(const OdRxClass* cls) const;
  static const OdRxClass* desc();

 private:
  // 32 bits: the members of derived objects start in the rest of this word, which a
  // drawing's hundreds of thousands of objects would otherwise each leave empty.
  mutable std::atomic<int32_t> refs_{1};
};

// Smart pointer holding one reference. `attach` adopts a fresh object's first reference.
template <class T>
class OdSmartPtr {
 public:
  OdSmartPtr() = default;
  OdSmartPtr(std::nullptr_t) {}
  // Takes an additional reference on `p`.
  explicit OdSmartPtr(T* p) : p_(p) {
    if (p_) p_->addRef();
  }
  OdSmartPtr(const OdSmartPtr& o) : p_(o.p_) {
    if (p_) p_->addRef();
  }
  OdSmartPtr(OdSmartPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  OdSmartPtr(const OdSmartPtr<U>& o) : p_(o.get()) {
    if (p_) p_->addRef();
  }
  ~OdSmartPtr() {
    if (p_) p_->release();
  }
  OdSmartPtr& operator=(OdSmartPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  static OdSmartPtr attach(T* fresh) {
    OdSmartPtr r;
    r.p_ = fresh;
    return r;
  }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  bool isNull() const noexcept { return p_ == nullptr; }
  void reset() { *this = OdSmartPtr(); }
  T* detach() noexcept { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
OdSmartPtr<T> odNew(Args&&... args) {
  return OdSmartPtr<T>::attach(new T(std::forward<Args>(args)...));
}

// Whether T declares its own class descriptor (ODRX_DECLARE_MEMBERS), so that an object is a
// T exactly when its class chain reaches T::desc().
template <class T, class = void>
struct OdRxHasOwnDesc : std::false_type {};
template <class T>
struct OdRxHasOwnDesc<T, std::void_t<typename T::OdRxSelf>> : std::is_same<typename T::OdRxSelf, T> {};

// Casts with a class test; a null or wrong-class object gives null. A class with its own
// descriptor is tested by the class chain: a dynamic_cast compares type names on its way up,
// which cost a few per cent of opening a small drawing.
template <class T, class U>
OdSmartPtr<T> odCast(const OdSmartPtr<U>& p) {
  if constexpr (OdRxHasOwnDesc<T>::value && std::is_base_of_v<U, T>) {
    U* u = p.get();
    return OdSmartPtr<T>(u && u->isKindOf(T::desc()) ? static_cast<T*>(u) : nullptr);
  } else {
    return OdSmartPtr<T>(dynamic_cast<T*>(p.get()));
  }
}

using OdRxObjectPtr = OdSmartPtr<OdRxObject>;
using OdRxCreator = OdRxObject* (*)();  // returns an object holding one reference

// A class descriptor: name, parent and an optional creator. Built-in classes have static
// descriptors; registered ones live in the class registry.
class OdRxClass : public OdRxObject {
 public:
  OdRxClass(std::string name, const OdRxClass* parent, OdRxCreator creator = nullptr)
      : name_(std::move(name)), parent_(parent), creator_(creator) {}
  const std::string& name() const { return name_; }
  const OdRxClass* myParent() const { return parent_; }
  bool isDerivedFrom(const OdRxClass* other) const;
  // A new instance (one reference), or null when the class has no creator.
  OdRxObjectPtr create() const;

 private:
  std::string name_;
  const OdRxClass* parent_;
  OdRxCreator creator_;
};

// Declares the descriptor members of a kit class.
#define ODRX_DECLARE_MEMBERS(Class)          \
 public:                                     \
  using OdRxSelf = Class;                    \
  static const OdRxClass* desc();            \
  const OdRxClass* isA() const override

// The creator of a class that can be made without arguments; null for others.
template <class T>
OdRxCreator odRxCreatorOf() {
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
    return []() -> OdRxObject* { return new T(); };
  else
    return nullptr;
}

// Defines them with a parent class; desc()->create() makes a new instance where the class
// can be made without arguments.
#define ODRX_DEFINE_MEMBERS(Class, Parent)                                                   \
  static_assert(std::is_base_of_v<Parent, Class>, "a class chain follows the C++ bases");     \
  const OdRxClass* Class::desc() {                                                           \
    static const OdRxClass* d = new OdRxClass(#Class, Parent::desc(), odRxCreatorOf<Class>()); \
    return d;                                                                                \
  }                                                                                          \
  const OdRxClass* Class::isA() const { return Class::desc(); }

// A dictionary of objects by key, in key order. Holds one reference to each entry.
class OdRxDictionary : public OdRxObject {
 public:
  // Puts `obj` under `key`, returning the entry it replaced (or null).
  OdRxObjectPtr putAt(const std::string& key, OdRxObjectPtr obj);
  OdRxObjectPtr getAt(const std::string& key) const;
  // Removes and returns the entry; null when the key is absent.
  OdRxObjectPtr remove(const std::string& key);
  bool has(const std::string& key) const { return items_.count(key) != 0; }
  size_t numEntries() const { return items_.size(); }
  void clear() { items_.clear(); }

 private:
  std::map<std::string, OdRxObjectPtr> items_;
};

// A loadable unit of the kit.
class OdRxModule : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdRxModule);
  virtual void initApp() {}
  virtual void uninitApp() {}
  const std::string& moduleName() const { return name_; }
  void setModuleName(std::string n) { name_ = std::move(n); }

 private:
  std::string name_;
};
using OdRxModulePtr = OdSmartPtr<OdRxModule>;

// One entry of the built-in module table. The entry point makes a module holding one
// reference. A table ends at an entry with a null name.
struct OdStaticModuleEntry {
  const char* name;
  OdRxModule* (*entryPoint)();
};

// Hands the built-in module table to the kit. The table is copied.
void odrxInitStaticModuleMap(const OdStaticModuleEntry* table);

// Counted initialisation. The first call keeps `services` (borrowed) for the kit's lifetime;
// later calls only count. Uninitialising while not initialised raises eNotInitializedYet; the
// last one unloads modules and clears the class registry and the service dictionary.
void odInitialize(OdDbSystemServices* services);
void odUninitialize();
bool odIsInitialized();
int odInitCount();
// The services of the first initialisation; null when the kit is not initialised.
OdDbSystemServices* odSystemServices();

// Class registry. Registering a taken name raises eExtendedError; unregistering an unknown
// name or while the kit is down raises eNotInitializedYet.
const OdRxClass* odrxRegisterClass(const std::string& name, const OdRxClass* parent,
                                   OdRxCreator creator);
void odrxUnregisterClass(const std::string& name);
const OdRxClass* odrxFindClass(const std::string& name);

// The service dictionary (only while the kit is initialised; else eNotInitializedYet).
OdRxDictionary& odrxServiceDictionary();

// Module loading by name. A name absent from the built-in table gives null when `silent`,
// else raises eFileNotFound. A loaded module stays loaded until the kit shuts down.
class OdRxDynamicLinker {
 public:
  static OdRxModulePtr loadModule(const std::string& name, bool silent = true);
  static bool isLoaded(const std::string& name);
};
