// ProxyPtr<Base, Key>: the owning handle of one object of a RefCountedSimpleRegistry. reset(key)
// gives the held object back and creates a new one for the key; destruction gives it back.
//
//   ProxyPtr<Segmenter, SegmenterSpec_Segmenter> segmenter;
//   if (!segmenter.reset(type)) ...;   // unknown key or failed initialisation
//   segmenter->Segment(...);

#ifndef UTIL_REGISTRATION_PROXY_PTR_BASE_H_
#define UTIL_REGISTRATION_PROXY_PTR_BASE_H_

#include "base/port/logging.h"
#include "util/registration/ref_counted_simple_registry.h"

namespace util {

template <class Base, class Key>
class ProxyPtr {
 public:
  typedef RefCountedSimpleRegistry<Base, Key> Registry;

  ProxyPtr() : elem_(nullptr), key_() {}
  ~ProxyPtr() { Registry::Release(elem_); }
  ProxyPtr(const ProxyPtr&) = delete;
  ProxyPtr& operator=(const ProxyPtr&) = delete;

  // Gives back the held object and holds a new, initialised one of `key`; false (holding
  // nothing) when the registry makes none.
  bool reset(const Key& key) {
    key_ = key;
    Base* old = elem_;
    elem_ = nullptr;
    Registry::Release(old);
    elem_ = Registry::Create(key, true);
    return elem_ != nullptr;
  }

  Base* get() const { return elem_; }

  // Fatal when the handle holds nothing; test get() or the result of reset() first.
  Base* operator->() const { return Deref(); }
  Base& operator*() const { return *Deref(); }

 private:
  Base* Deref() const {
    CHECK(elem_) << "Attempting to dereference an invalid proxy. Bailing out.";
    return elem_;
  }

  Base* elem_;
  Key key_;
};

}  // namespace util

#endif  // UTIL_REGISTRATION_PROXY_PTR_BASE_H_
