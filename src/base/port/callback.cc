/*
 * Reports a CheckIsRepeatable() failure through LOG(FATAL), which aborts the process.
 */
#include "base/port/callback.h"

#include "base/port/logging.h"

void FailNotRepeatable(const char* name) {
  LOG(FATAL) << "A " << name << " made with NewCallback() is not a repeatable callback!";
}
