// RefCountedSimpleRegistry<Base, Key>: the factory of the handwriting recognizer's classes by
// key (text or an enumeration value). Each registration maps a key to a creator object of
// static storage duration; each request creates a new object that belongs to the requester, who
// gives it back with Release (or holds it in a ProxyPtr). Nothing is shared.
//
//   REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, GraphemeRewriter, "graphemes");
//   ...
//   LabelRewriter* r = RefCountedSimpleRegistry<LabelRewriter, std::string>::Create("graphemes",
//   true); if (r == nullptr) ...;   // unknown key or failed initialisation; nothing was logged
//   RefCountedSimpleRegistry<LabelRewriter, std::string>::Release(r);
//
// A key registered twice is a fatal conflict found at load. Lookups and registrations hold the
// registry's mutex; creation runs outside it.

#ifndef UTIL_REGISTRATION_REF_COUNTED_SIMPLE_REGISTRY_H_
#define UTIL_REGISTRATION_REF_COUNTED_SIMPLE_REGISTRY_H_

#include <map>

#include "base/port/mutex.h"

namespace util {

// Makes objects of one registered class.
template <class Base>
class RegistrantCreatorBase {
 public:
  virtual ~RegistrantCreatorBase() {}
  // A new object of the registered class, or null.
  virtual Base* Create() = 0;
  // Whether a new object is usable; false makes the registry delete it.
  virtual bool InitObject(Base* object) = 0;
  // Whether the creator can make objects at all. Nothing in the library asks.
  virtual bool IsAvailable() = 0;
};

// A creator whose objects need no initialisation. The flag is false for every creator of the
// library.
template <class Base, bool kFlag>
class RegistrantCreatorInit : public RegistrantCreatorBase<Base> {
 public:
  bool InitObject(Base*) override { return true; }
  bool IsAvailable() override { return true; }
};

// The creator of a default-constructed `Derived`.
template <class Base, class Derived, bool kFlag>
class RefCountedSimpleDefaultCreator : public RegistrantCreatorInit<Base, kFlag> {
 public:
  Base* Create() override { return new Derived; }
};

template <class Base, class Key>
class RefCountedSimpleRegistry {
 public:
  typedef std::map<Key, RegistrantCreatorBase<Base>*> CreatorMap;

  // The one key-to-creator map of the registry, made at the first call and never destroyed.
  // Readers hold the registry mutex.
  static CreatorMap& id_to_creator();

  // The registry mutex.
  static Mutex* mutex();

  // Registers `creator` (not owned) under `id`. Fatal when `id` is registered already.
  static void Register(const Key& id, RegistrantCreatorBase<Base>* creator);

  // A new object of the class registered under `id`, owned by the caller, or null when `id` is
  // unknown, its creator is null or fails, or (with `init`) InitObject refuses the object.
  static Base* Create(const Key& id, bool init);
  static Base* Create(const Key& id) { return Create(id, false); }

  // Gives back an object made by Create; null does nothing.
  static void Release(Base* object);
};

// Registration at load: the object owns the creator and registers it under `id`.
template <class Base, class Key, class Derived>
class RefCountedSimpleRegistration {
 public:
  explicit RefCountedSimpleRegistration(const Key& id) {
    RefCountedSimpleRegistry<Base, Key>::Register(id, &creator_);
  }
  RefCountedSimpleRegistration(const RefCountedSimpleRegistration&) = delete;
  RefCountedSimpleRegistration& operator=(const RefCountedSimpleRegistration&) = delete;

 private:
  RefCountedSimpleDefaultCreator<Base, Derived, false> creator_;
};

}  // namespace util

#define HMM_REF_COUNTED_CONCAT_(a, b) a##b
#define HMM_REF_COUNTED_CONCAT(a, b) HMM_REF_COUNTED_CONCAT_(a, b)

// Registers the default-constructible `Derived` under `id` in the registry of (Base, Key).
#define REGISTER_REF_COUNTED_CLASS(Base, Key, Derived, id)                                \
  static ::util::RefCountedSimpleRegistration<Base, Key, Derived> HMM_REF_COUNTED_CONCAT( \
      hmm_ref_counted_registration_, __COUNTER__)(id)

#include "util/registration/ref_counted_simple_registry-inl.h"

#endif  // UTIL_REGISTRATION_REF_COUNTED_SIMPLE_REGISTRY_H_
