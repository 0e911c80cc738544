// Typed callbacks. A callback wraps a plain function or a member function together with
// arguments bound at creation, and is run later through one of five abstract roots:
//
//   Closure                      void Run()
//   ResultCallback<R>            R Run()
//   ResultCallback1<R, A1>       R Run(A1)
//   Callback2<A1, A2>            void Run(A1, A2)
//   ResultCallback5<R, A1..A5>   R Run(A1, ..., A5)
//
// NewCallback() makes a one-shot callback, which deletes itself when it has run.
// NewRepeatableCallback() makes one that its owner runs any number of times and then deletes.
// The binding classes are named _FunctionResultCallback_B_C and _MemberResultCallback_B_C, with
// B the number of bound arguments and C the number of call-time arguments.

#ifndef BASE_PORT_CALLBACK_H_
#define BASE_PORT_CALLBACK_H_

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

// Fatal report of CheckIsRepeatable on a one-shot callback.
[[noreturn]] void FailNotRepeatable(const char* name);

class Closure {
 public:
  virtual ~Closure() {}
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual void Run() = 0;
};

template <typename R>
class ResultCallback {
 public:
  virtual ~ResultCallback() {}
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual R Run() = 0;
};

template <typename R, typename A1>
class ResultCallback1 {
 public:
  virtual ~ResultCallback1() {}
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual R Run(A1) = 0;
};

template <typename A1, typename A2>
class Callback2 {
 public:
  virtual ~Callback2() {}
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual void Run(A1, A2) = 0;
};

template <typename R, typename A1, typename A2, typename A3, typename A4, typename A5>
class ResultCallback5 {
 public:
  virtual ~ResultCallback5() {}
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual R Run(A1, A2, A3, A4, A5) = 0;
};

namespace callback_internal {

// The root class of a callback with result R and call-time arguments Args.
template <typename R, typename... Args>
struct RootFor;
template <>
struct RootFor<void> {
  using type = Closure;
};
template <typename R>
struct RootFor<R> {
  using type = ResultCallback<R>;
};
template <typename R, typename A1>
struct RootFor<R, A1> {
  using type = ResultCallback1<R, A1>;
};
template <typename A1, typename A2>
struct RootFor<void, A1, A2> {
  using type = Callback2<A1, A2>;
};
template <typename R, typename A1, typename A2, typename A3, typename A4, typename A5>
struct RootFor<R, A1, A2, A3, A4, A5> {
  using type = ResultCallback5<R, A1, A2, A3, A4, A5>;
};

template <typename... Ts>
struct TypeList {};

// A binding: `Target` is a plain function pointer (Object = void) or a member-function pointer
// of Object. Bound values are copied in order and passed before the call-time arguments.
template <bool del, typename R, typename Object, typename Target, typename Bound, typename Call>
class Binding;

template <bool del, typename R, typename Object, typename Target, typename... Bound,
          typename... Args>
class Binding<del, R, Object, Target, TypeList<Bound...>, TypeList<Args...>>
    : public RootFor<R, Args...>::type {
 public:
  using Root = typename RootFor<R, Args...>::type;

  Binding(Object* object, Target target, Bound... bound)
      : object_(object), target_(target), bound_(std::move(bound)...) {}

  bool IsRepeatable() const override { return !del; }
  void CheckIsRepeatable() const override {
    if (del) FailNotRepeatable(RootName());
  }

  R Run(Args... args) override {
    if constexpr (std::is_void_v<R>) {
      Invoke(std::index_sequence_for<Bound...>(), std::forward<Args>(args)...);
      Finish();
    } else {
      R result = Invoke(std::index_sequence_for<Bound...>(), std::forward<Args>(args)...);
      Finish();
      return result;
    }
  }

 private:
  static const char* RootName() {
    if (std::is_same_v<Root, Closure>) return "Closure";
    if (sizeof...(Args) == 0) return "ResultCallback";
    if (sizeof...(Args) == 1) return "ResultCallback1";
    if (sizeof...(Args) == 2) return "Callback2";
    return "ResultCallback5";
  }

  template <std::size_t... I>
  R Invoke(std::index_sequence<I...>, Args&&... args) {
    if constexpr (std::is_void_v<Object>) {
      return (*target_)(std::get<I>(bound_)..., std::forward<Args>(args)...);
    } else {
      return (object_->*target_)(std::get<I>(bound_)..., std::forward<Args>(args)...);
    }
  }

  // A one-shot callback clears its target and deletes itself once it has run.
  void Finish() {
    if (del) {
      target_ = nullptr;
      delete this;
    }
  }

  Object* object_;
  Target target_;
  std::tuple<Bound...> bound_;
};

template <typename R, typename... Ps>
using FunctionPtr = R (*)(Ps...);

}  // namespace callback_internal

// The bindings the library instantiates. Function bindings take (del, R, bound..., call...);
// member bindings take (del, R, T, bound..., call..., void).
template <bool del, typename R>
class _FunctionResultCallback_0_0
    : public callback_internal::Binding<del, R, void, R (*)(), callback_internal::TypeList<>,
                                        callback_internal::TypeList<>> {
 public:
  explicit _FunctionResultCallback_0_0(R (*function)())
      : _FunctionResultCallback_0_0::Binding(nullptr, function) {}
};

template <bool del, typename R, typename A1>
class _FunctionResultCallback_0_1
    : public callback_internal::Binding<del, R, void, R (*)(A1), callback_internal::TypeList<>,
                                        callback_internal::TypeList<A1>> {
 public:
  explicit _FunctionResultCallback_0_1(R (*function)(A1))
      : _FunctionResultCallback_0_1::Binding(nullptr, function) {}
};

template <bool del, typename R, typename A1, typename A2, typename A3, typename A4, typename A5>
class _FunctionResultCallback_0_5
    : public callback_internal::Binding<del, R, void, R (*)(A1, A2, A3, A4, A5),
                                        callback_internal::TypeList<>,
                                        callback_internal::TypeList<A1, A2, A3, A4, A5>> {
 public:
  explicit _FunctionResultCallback_0_5(R (*function)(A1, A2, A3, A4, A5))
      : _FunctionResultCallback_0_5::Binding(nullptr, function) {}
};

template <bool del, typename R, typename P1, typename P2>
class _FunctionResultCallback_2_0
    : public callback_internal::Binding<del, R, void, R (*)(P1, P2),
                                        callback_internal::TypeList<P1, P2>,
                                        callback_internal::TypeList<>> {
 public:
  _FunctionResultCallback_2_0(R (*function)(P1, P2), P1 p1, P2 p2)
      : _FunctionResultCallback_2_0::Binding(nullptr, function, std::move(p1), std::move(p2)) {}
};

template <bool del, typename R, typename T, typename A1, typename A2, typename = void>
class _MemberResultCallback_0_2
    : public callback_internal::Binding<del, R, T, R (T::*)(A1, A2), callback_internal::TypeList<>,
                                        callback_internal::TypeList<A1, A2>> {
 public:
  _MemberResultCallback_0_2(T* object, R (T::*member)(A1, A2))
      : _MemberResultCallback_0_2::Binding(object, member) {}
};

template <bool del, typename R, typename T, typename P1, typename P2, typename = void>
class _MemberResultCallback_2_0
    : public callback_internal::Binding<del, R, T, R (T::*)(P1, P2),
                                        callback_internal::TypeList<P1, P2>,
                                        callback_internal::TypeList<>> {
 public:
  _MemberResultCallback_2_0(T* object, R (T::*member)(P1, P2), P1 p1, P2 p2)
      : _MemberResultCallback_2_0::Binding(object, member, std::move(p1), std::move(p2)) {}
};

// Factories. One-shot callbacks come from NewCallback, repeatable ones from
// NewRepeatableCallback; both are allocated with new and owned by the caller until run (one-shot)
// or deleted (repeatable).
template <typename R>
_FunctionResultCallback_0_0<true, R>* NewCallback(R (*function)()) {
  return new _FunctionResultCallback_0_0<true, R>(function);
}
template <typename R>
_FunctionResultCallback_0_0<false, R>* NewRepeatableCallback(R (*function)()) {
  return new _FunctionResultCallback_0_0<false, R>(function);
}

template <typename R, typename A1>
_FunctionResultCallback_0_1<false, R, A1>* NewRepeatableCallback(R (*function)(A1)) {
  return new _FunctionResultCallback_0_1<false, R, A1>(function);
}

template <typename R, typename A1, typename A2, typename A3, typename A4, typename A5>
_FunctionResultCallback_0_5<false, R, A1, A2, A3, A4, A5>* NewRepeatableCallback(
    R (*function)(A1, A2, A3, A4, A5)) {
  return new _FunctionResultCallback_0_5<false, R, A1, A2, A3, A4, A5>(function);
}

template <typename R, typename P1, typename P2, typename V1, typename V2>
_FunctionResultCallback_2_0<true, R, P1, P2>* NewCallback(R (*function)(P1, P2), V1 p1, V2 p2) {
  return new _FunctionResultCallback_2_0<true, R, P1, P2>(function, p1, p2);
}

template <typename R, typename T, typename A1, typename A2>
_MemberResultCallback_0_2<false, R, T, A1, A2>* NewRepeatableCallback(T* object,
                                                                      R (T::*member)(A1, A2)) {
  return new _MemberResultCallback_0_2<false, R, T, A1, A2>(object, member);
}

template <typename R, typename T, typename P1, typename P2, typename V1, typename V2>
_MemberResultCallback_2_0<true, R, T, P1, P2>* NewCallback(T* object, R (T::*member)(P1, P2), V1 p1,
                                                           V2 p2) {
  return new _MemberResultCallback_2_0<true, R, T, P1, P2>(object, member, p1, p2);
}

#endif  // BASE_PORT_CALLBACK_H_
