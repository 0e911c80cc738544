// Registerer<Base>: the process-wide factory of the classes that implement the interface Base,
// by class name and by alias.
//
// Every concrete class registers while the library is loaded, with a statement next to the class
// (usually in its header) that defines a static registrar object: its construction registers and
// its destruction, at unload, unregisters. Data files and settings later name a class and the
// engine creates it here:
//
//   REGISTER_CLASS(TokenDictionaryInterface, TokenDictionary, "TokenDictionary");
//   REGISTER_ALIAS(TokenDictionaryInterface, "TokenDictionary", "TrieTokenDictionary");
//   ...
//   if (Registerer<TokenDictionaryInterface>::HasAlias(type_name))
//     dict = Registerer<TokenDictionaryInterface>::CreateByAlias(type_name);
//
// Class names are keyed by FarmHash32, aliases by SeededHash32 with kStringHashSeed, each in a
// LockFreeHashMap built on first use: lookups take no lock; registrations take the map's mutex.
//
// A registration statement in a header runs once in every source file that includes it. A class
// name (or alias) registered again from the same file is accepted and keeps its first creator; from
// another file it is a fatal conflict.
//
// CreateByName, ResolveAlias and CreateByAlias of a name nobody registered are fatal checks. A name
// that comes from outside the library (data, settings) is tested first with HasName or HasAlias,
// which answer false instead.

#ifndef UTIL_REGISTRATION_REGISTERER_H_
#define UTIL_REGISTRATION_REGISTERER_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/port/callback.h"
#include "base/port/logging.h"
#include "base/port/once.h"
#include "strings/escaping.h"
#include "util/gtl/lockfree_hashmap.h"

// A class name or alias from outside the library (data, settings) as a log line shows it:
// C-escaped, so that no control byte reaches the log, and cut after its first 128 bytes.
inline std::string ClassNameForLog(std::string_view name) {
  constexpr size_t kShown = 128;
  const size_t shown = name.size() < kShown ? name.size() : kShown;
  std::string out = EscapeCStyleHex(name.data(), static_cast<int>(shown));
  if (shown < name.size()) out += "... (" + std::to_string(name.size()) + " bytes)";
  return out;
}

// The creator root of the registry of Base: a repeatable callback whose Run returns a new Base*.
// An interface whose creators take call arguments specializes this next to its declaration, e.g.
//   template <> struct RegistererCreator<CorrectionModelInterface> {
//     typedef ResultCallback1<CorrectionModelInterface*, const CorrectionModelSetting&> type;
//   };
template <class Base>
struct RegistererCreator {
  typedef ResultCallback<Base*> type;
};

template <class Base>
class Registerer {
 public:
  typedef typename RegistererCreator<Base>::type Creator;
  // (creator, file of the registration statement) by class name.
  typedef LockFreeHashMap<std::pair<Creator*, std::string>, FarmHashOfKey> ObjectMap;
  // (class name, file of the registration statement) by alias.
  typedef LockFreeHashMap<std::pair<std::string, std::string>, SeededHashOfKey> AliasMap;

  // Registers `creator` (owned by the registry from now on) under `name`.
  static void Register(const std::string& name, const std::string& filename, Creator* creator) {
    std::unique_ptr<Creator> owned(creator);
    CallOnce(&objects_once_, &CreateObjectMap);
    std::pair<typename ObjectMap::iterator, bool> p =
        objects_->Insert(name, std::make_pair(creator, filename));
    if (p.second) {
      static_cast<void>(owned.release());  // the map holds it now
      return;
    }
    CHECK(p.first->second.second == filename)
        << ": Object " << name << " is defined in different files. Please fix the name conflict.";
  }

  // Registers a class name with a plain function that returns a new object (taking the creator's
  // call arguments, if any); unregisters at destruction.
  class ClassRegistrar {
   public:
    template <typename Function>
    ClassRegistrar(const char* name, const char* filename, Function function) : name_(name) {
      RegisterFunction(name_, filename, function);
    }
    template <typename Function>
    ClassRegistrar(const std::string& name, const std::string& filename, Function function)
        : name_(name) {
      RegisterFunction(name_, filename, function);
    }
    ~ClassRegistrar() { UnregisterFunction(name_); }
    ClassRegistrar(const ClassRegistrar&) = delete;
    ClassRegistrar& operator=(const ClassRegistrar&) = delete;

   private:
    std::string name_;
  };

  // Registers `alias` for the class name `name`; an empty alias registers nothing. Unregisters
  // at destruction.
  class AliasRegistrar {
   public:
    AliasRegistrar(const std::string& name, const std::string& filename, const std::string& alias)
        : name_(name), alias_(alias) {
      RegisterAlias(name_, filename, alias_);
    }
    ~AliasRegistrar() { UnregisterAlias(alias_); }
    AliasRegistrar(const AliasRegistrar&) = delete;
    AliasRegistrar& operator=(const AliasRegistrar&) = delete;

   private:
    std::string name_;
    std::string alias_;
  };

  // A new object of the class registered under `name`, owned by the caller. Fatal when no class
  // is registered under `name`.
  template <typename... Args>
  static Base* CreateByName(const std::string& name, Args&&... args) {
    CallOnce(&objects_once_, &CreateObjectMap);
    typename ObjectMap::iterator item = objects_->Find(name);
    CHECK(item != objects_->end())
        << ": Object \"" << name << "\" hasn't been "
        << "defined; maybe you forgot to link the library containing this class, "
        << "or BUILD rule of the library is missing \"alwayslink = 1\"? "
        << "This could also occur as the result of the job being killed "
        << "by "
        << "(especially if the error was sporadic).";
    return item->second.first->Run(std::forward<Args>(args)...);
  }

  // The class name registered for `alias`; valid while the alias stays registered. Fatal when
  // the alias is not registered.
  static const std::string& ResolveAlias(const std::string& alias) {
    CallOnce(&aliases_once_, &CreateAliasMap);
    typename AliasMap::iterator item = aliases_->Find(alias);
    CHECK(item != aliases_->end())
        << ": Alias " << alias
        << " hasn't been defined; maybe you forgot to link the library containing"
        << " this class, or BUILD rule of the library is missing"
        << " \"alwayslink = 1\"?";
    return item->second.first;
  }

  // A new object of the class that `alias` names. Fatal when the alias or its class is not
  // registered.
  template <typename... Args>
  static Base* CreateByAlias(const std::string& alias, Args&&... args) {
    const std::string name = ResolveAlias(alias);
    return CreateByName(name, std::forward<Args>(args)...);
  }

  // Whether `alias` is registered (it may name a class that is not).
  static bool HasAlias(std::string_view alias) {
    CallOnce(&aliases_once_, &CreateAliasMap);
    return aliases_->Find(alias) != aliases_->end();
  }

  // Whether a class is registered under `name`: the non-fatal test before CreateByName of a name
  // that comes from outside the library.
  static bool HasName(std::string_view name) {
    CallOnce(&objects_once_, &CreateObjectMap);
    return objects_->Find(name) != objects_->end();
  }

  // The header path (file) that the kept registration of `name` (or of `alias`) gave; false when
  // there is none.
  static bool GetFileName(std::string_view name, std::string* out) {
    CallOnce(&objects_once_, &CreateObjectMap);
    typename ObjectMap::iterator item = objects_->Find(name);
    if (item == objects_->end()) return false;
    *out = item->second.second;
    return true;
  }
  static bool GetAliasFileName(std::string_view alias, std::string* out) {
    CallOnce(&aliases_once_, &CreateAliasMap);
    typename AliasMap::iterator item = aliases_->Find(alias);
    if (item == aliases_->end()) return false;
    *out = item->second.second;
    return true;
  }

 private:
  template <typename Function>
  static void RegisterFunction(const std::string& name, const std::string& filename,
                               Function function) {
    Register(name, filename, NewRepeatableCallback(function));
  }

  static void RegisterAlias(const std::string& name, const std::string& filename,
                            const std::string& alias) {
    CallOnce(&aliases_once_, &CreateAliasMap);
    if (alias.empty()) return;
    std::pair<typename AliasMap::iterator, bool> p =
        aliases_->Insert(alias, std::make_pair(name, filename));
    if (p.second) return;
    CHECK(p.first->second.second == filename)
        << ": Alias " << alias
        << " is defined in two different files. . Please fix the alias conflict.";
    CHECK(p.first->second.first == name)
        << ": Alias " << alias
        << " was defined for two different names . Please fix the alias conflict.";
  }

  // Removes `name` and deletes the creator the map holds for it. Of several registrars of one
  // name, the first destroyed removes it and the others find nothing.
  static void UnregisterFunction(const std::string& name) {
    typename ObjectMap::iterator item = objects_->Find(name);
    if (item == objects_->end()) return;
    std::unique_ptr<Creator> creator(item->second.first);
    objects_->Erase(item);
  }

  static void UnregisterAlias(const std::string& alias) {
    if (!alias.empty()) aliases_->Erase(alias);
  }

  static void CreateObjectMap() { objects_ = new ObjectMap(ObjectMap::AllocateArray(4)); }
  static void CreateAliasMap() { aliases_ = new AliasMap(AliasMap::AllocateArray(4)); }

  // Built on first use and never destroyed.
  static ObjectMap* objects_;
  static AliasMap* aliases_;
  static OnceControl objects_once_;
  static OnceControl aliases_once_;
};

template <class Base>
typename Registerer<Base>::ObjectMap* Registerer<Base>::objects_ = nullptr;
template <class Base>
typename Registerer<Base>::AliasMap* Registerer<Base>::aliases_ = nullptr;
template <class Base>
OnceControl Registerer<Base>::objects_once_{kOnceInit};
template <class Base>
OnceControl Registerer<Base>::aliases_once_{kOnceInit};

namespace registration_internal {

// The creator functions of the registration statements: a new `Derived` from the call arguments.
template <class Base, class Derived, typename... Args>
Base* NewObject(Args... args) {
  return new Derived(args...);
}

}  // namespace registration_internal

#define HMM_REGISTRATION_CONCAT_(a, b) a##b
#define HMM_REGISTRATION_CONCAT(a, b) HMM_REGISTRATION_CONCAT_(a, b)
#define HMM_REGISTRATION_NAME(prefix) HMM_REGISTRATION_CONCAT(prefix, __COUNTER__)

// Registers the default-constructible class `Derived` of the registry of `Base` under `name`.
#define REGISTER_CLASS(Base, Derived, name)                                              \
  static ::Registerer<Base>::ClassRegistrar HMM_REGISTRATION_NAME(hmm_class_registrar_)( \
      name, __FILE__, &::registration_internal::NewObject<Base, Derived>)

// Registers `Derived` under `name` in a registry whose creators take call arguments of the
// types given after it; the class is constructed from them.
#define REGISTER_CLASS_WITH_ARGS(Base, Derived, name, ...)                               \
  static ::Registerer<Base>::ClassRegistrar HMM_REGISTRATION_NAME(hmm_class_registrar_)( \
      name, __FILE__, &::registration_internal::NewObject<Base, Derived, __VA_ARGS__>)

// Registers `function` (returning a new Base*) under `name`.
#define REGISTER_CREATOR_FUNCTION(Base, name, function)                                  \
  static ::Registerer<Base>::ClassRegistrar HMM_REGISTRATION_NAME(hmm_class_registrar_)( \
      name, __FILE__, function)

// Registers `alias` for the class name `name` in the registry of `Base`.
#define REGISTER_ALIAS(Base, name, alias)                                                \
  static ::Registerer<Base>::AliasRegistrar HMM_REGISTRATION_NAME(hmm_alias_registrar_)( \
      name, __FILE__, alias)

// As REGISTER_CLASS and REGISTER_ALIAS, from a class's header: the registration carries the
// header path text `path`, the same in every unit that includes the header.
#define REGISTER_CLASS_IN_HEADER(Base, Derived, name, path)                              \
  static ::Registerer<Base>::ClassRegistrar HMM_REGISTRATION_NAME(hmm_class_registrar_)( \
      name, path, &::registration_internal::NewObject<Base, Derived>)
#define REGISTER_ALIAS_IN_HEADER(Base, name, alias, path)                                \
  static ::Registerer<Base>::AliasRegistrar HMM_REGISTRATION_NAME(hmm_alias_registrar_)( \
      name, path, alias)

#endif  // UTIL_REGISTRATION_REGISTERER_H_
