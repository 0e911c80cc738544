/*
 * Each method makes one pthread call inside a CHECK, so a nonzero result logs the text of the call
 * and aborts. Wait() passes on the pthread mutex inside the Mutex, which CondVar reaches as a
 * friend.
 */
#include "base/port/mutex.h"

#include "base/port/logging.h"

namespace {
const int kNoError = 0;
}  // namespace

// The check texts name NULL as the compiler spells it, __null.
Mutex::Mutex() { CHECK(pthread_mutex_init(&mutex_, __null) == kNoError); }

Mutex::Mutex(base::LinkerInitialized) { CHECK(pthread_mutex_init(&mutex_, __null) == kNoError); }

Mutex::~Mutex() { CHECK(pthread_mutex_destroy(&mutex_) == kNoError); }

void Mutex::Lock() { CHECK(pthread_mutex_lock(&mutex_) == kNoError); }

void Mutex::Unlock() { CHECK(pthread_mutex_unlock(&mutex_) == kNoError); }

CondVar::CondVar() { CHECK(pthread_cond_init(&cv_, __null) == kNoError); }

CondVar::~CondVar() { CHECK(pthread_cond_destroy(&cv_) == 0); }

void CondVar::Wait(Mutex* mu) { CHECK(pthread_cond_wait(&cv_, &mu->mutex_) == kNoError); }

void CondVar::SignalAll() { CHECK(pthread_cond_broadcast(&cv_) == 0); }
