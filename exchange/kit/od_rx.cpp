/*
 * Keeps the process-wide registry of classes, services and loaded modules in one Runtime, which
 * the free functions reach through rt() and lock for the length of the call. Registering a class,
 * loading a module or fetching the service dictionary needs a prior odInitialize; the static
 * module table can be handed over before it. Each odInitialize is balanced by an odUninitialize,
 * and the one that brings the count to zero runs shutDown. Class tests take no lock: they walk
 * parent pointers from an object's descriptor.
 */
#include "exchange/kit/od_rx.h"

#include <memory>
#include <mutex>

#include "exchange/kit/od_error.h"

const OdRxClass* OdRxObject::desc() {
  static const OdRxClass* d = new OdRxClass("OdRxObject", nullptr);
  return d;
}

const OdRxClass* OdRxObject::isA() const { return OdRxObject::desc(); }

bool OdRxObject::isKindOf(const OdRxClass* cls) const {
  const OdRxClass* mine = isA();
  return mine && mine->isDerivedFrom(cls);
}

bool OdRxClass::isDerivedFrom(const OdRxClass* other) const {
  if (!other) return false;
  // Descriptors are compared by address, starting with this one, so a class counts as derived from
  // itself and two descriptors with equal names stay distinct.
  for (const OdRxClass* c = this; c; c = c->myParent())
    if (c == other) return true;
  return false;
}

OdRxObjectPtr OdRxClass::create() const {
  if (!creator_) return {};
  // The creator's object already carries one reference, which attach adopts; the pointer
  // constructor would add a second and the object would never be freed.
  return OdRxObjectPtr::attach(creator_());
}

OdRxObjectPtr OdRxDictionary::putAt(const std::string& key, OdRxObjectPtr obj) {
  // A new key gets a null slot here, so the returned old entry is null. Storing a null object
  // still leaves the key present: has() is then true while getAt() gives null.
  OdRxObjectPtr& slot = items_[key];
  OdRxObjectPtr old = std::move(slot);
  slot = std::move(obj);
  return old;
}

OdRxObjectPtr OdRxDictionary::getAt(const std::string& key) const {
  auto it = items_.find(key);
  return it == items_.end() ? OdRxObjectPtr() : it->second;
}

OdRxObjectPtr OdRxDictionary::remove(const std::string& key) {
  auto it = items_.find(key);
  if (it == items_.end()) return {};
  OdRxObjectPtr old = std::move(it->second);
  items_.erase(it);
  return old;
}

ODRX_DEFINE_MEMBERS(OdRxModule, OdRxObject)

namespace {

// All process-wide kit state, behind one lock so that the registry stays consistent; the
// plug-in additionally serialises whole exports.
struct Runtime {
  // Recursive because initApp and uninitApp run with the lock held and may call back into these
  // functions on the same thread.
  std::recursive_mutex lock;
  int initCount = 0;
  OdDbSystemServices* services = nullptr;
  std::vector<std::pair<std::string, OdRxModule* (*)()>> staticModules;
  std::map<std::string, OdSmartPtr<OdRxClass>> classes;
  OdSmartPtr<OdRxDictionary> serviceDict;
  std::vector<OdRxModulePtr> loaded;  // in load order; unloaded in reverse
};

Runtime& rt() {
  static Runtime* r = new Runtime;  // never destroyed: exports may run during static teardown
  return *r;
}

void shutDown(Runtime& r) {
  // Services and classes may belong to modules, so they go before the modules.
  if (r.serviceDict) r.serviceDict->clear();
  r.serviceDict.reset();
  r.classes.clear();
  while (!r.loaded.empty()) {
    // Taken off the list first, with m keeping the module alive through uninitApp. The count is
    // already zero here, so odrxUnregisterClass called from uninitApp raises eNotInitializedYet,
    // while odSystemServices still answers.
    OdRxModulePtr m = std::move(r.loaded.back());
    r.loaded.pop_back();
    m->uninitApp();
  }
  r.services = nullptr;
}

}  // namespace

void odrxInitStaticModuleMap(const OdStaticModuleEntry* table) {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  r.staticModules.clear();
  for (const OdStaticModuleEntry* e = table; e && e->name; ++e)
    r.staticModules.emplace_back(e->name, e->entryPoint);
}

void odInitialize(OdDbSystemServices* services) {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (r.initCount++ == 0) {
    r.services = services;
    r.serviceDict = odNew<OdRxDictionary>();
  }
}

void odUninitialize() {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (r.initCount == 0) odThrow(eNotInitializedYet);
  if (--r.initCount == 0) shutDown(r);
}

bool odIsInitialized() {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  return r.initCount > 0;
}

int odInitCount() {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  return r.initCount;
}

OdDbSystemServices* odSystemServices() {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  return r.services;
}

const OdRxClass* odrxRegisterClass(const std::string& name, const OdRxClass* parent,
                                   OdRxCreator creator) {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (r.initCount == 0) odThrow(eNotInitializedYet);
  if (name.empty() || r.classes.count(name)) odThrow(eExtendedError);
  auto cls = odNew<OdRxClass>(name, parent ? parent : OdRxObject::desc(), creator);
  // The registry holds the reference; callers get a bare pointer, to be used only until the class
  // is unregistered or the kit shuts down.
  const OdRxClass* raw = cls.get();
  r.classes.emplace(name, std::move(cls));
  return raw;
}

void odrxUnregisterClass(const std::string& name) {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (r.initCount == 0 || r.classes.erase(name) == 0) odThrow(eNotInitializedYet);
}

const OdRxClass* odrxFindClass(const std::string& name) {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  auto it = r.classes.find(name);
  return it == r.classes.end() ? nullptr : it->second.get();
}

OdRxDictionary& odrxServiceDictionary() {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (r.initCount == 0 || !r.serviceDict) odThrow(eNotInitializedYet);
  return *r.serviceDict;
}

OdRxModulePtr OdRxDynamicLinker::loadModule(const std::string& name, bool silent) {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (r.initCount == 0) odThrow(eNotInitializedYet);
  for (const OdRxModulePtr& m : r.loaded)
    if (m->moduleName() == name) return m;
  for (const auto& [modName, entry] : r.staticModules) {
    if (modName != name || !entry) continue;
    OdRxModulePtr m = OdRxModulePtr::attach(entry());
    if (!m) break;
    m->setModuleName(name);
    m->initApp();
    // Listed only after initApp returns, so a module whose initApp throws does not appear as
    // loaded. If A's initApp loads B, B is listed first and A is therefore uninitialised before B.
    r.loaded.push_back(m);
    return m;
  }
  if (!silent) odThrow(eFileNotFound, name);
  return {};
}

bool OdRxDynamicLinker::isLoaded(const std::string& name) {
  Runtime& r = rt();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  for (const OdRxModulePtr& m : r.loaded)
    if (m->moduleName() == name) return true;
  return false;
}
