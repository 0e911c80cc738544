// Lock annotations for clang's thread-safety analysis (-Wthread-safety). Under clang each macro
// is the attribute of the same meaning; under other compilers it is nothing.
//
//   GUARDED_BY(mu)          a field read or written only while `mu` is held
//   PT_GUARDED_BY(mu)       what a pointer field points to, read or written only under `mu`
//   REQUIRES(mu...)         a function called with `mu` held
//   EXCLUDES(mu...)         a function called without `mu` held (it locks `mu` itself)
//   ACQUIRE(mu...)          a function that locks `mu` (the object itself when empty)
//   RELEASE(mu...)          a function that unlocks `mu` (the object itself when empty)
//   RETURN_CAPABILITY(mu)   a function that returns `mu`
//   CAPABILITY(name)        a class that is a lock
//   SCOPED_CAPABILITY       a class that holds a lock for its lifetime
//   NO_THREAD_SAFETY_ANALYSIS  a function the analysis cannot follow (say why beside it)

#ifndef BASE_PORT_THREAD_ANNOTATIONS_H_
#define BASE_PORT_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define HMM_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define HMM_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(name) HMM_THREAD_ATTRIBUTE(capability(name))
#define SCOPED_CAPABILITY HMM_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(mu) HMM_THREAD_ATTRIBUTE(guarded_by(mu))
#define PT_GUARDED_BY(mu) HMM_THREAD_ATTRIBUTE(pt_guarded_by(mu))
#define REQUIRES(...) HMM_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) HMM_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) HMM_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) HMM_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(mu) HMM_THREAD_ATTRIBUTE(lock_returned(mu))
#define NO_THREAD_SAFETY_ANALYSIS HMM_THREAD_ATTRIBUTE(no_thread_safety_analysis)

#endif  // BASE_PORT_THREAD_ANNOTATIONS_H_
