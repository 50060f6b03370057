// The one user agent of the process.
#include "user/useragent.h"

namespace {
TUserAgent* CurrentAgent = nullptr;
}

TUserAgent* SetUserAgent(TUserAgent* agent) {
  TUserAgent* previous = CurrentAgent;
  CurrentAgent = agent;
  return previous;
}

TUserAgent* UserAgent() { return CurrentAgent; }
