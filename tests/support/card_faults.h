// A memory card that fails as a console's does, for tests of saves: full, read-only, under a
// file-size limit, or holding files its user made read-only. Each run happens in a forked
// child, so nothing leaks out.
#pragma once

#include <functional>
#include <string>

enum class CardFault {
  kFull,       // a small tmpfs of its own, filled up: writes fail with ENOSPC, often only at close
  kReadOnly,   // a tmpfs of its own, remounted read-only: nothing new can be created
  kSizeLimit,  // a file-size limit of kCardSizeLimit bytes (SIGXFSZ ignored): longer writes fail
  kReadOnlyFiles,  // a writable card whose every file was made read-only (mode 0444)
};

constexpr long kCardSizeLimit = 2048;

const char* CardFaultName(CardFault fault);

struct CardResult {
  bool skipped = false;   // the card could not be made here (no mount namespace): `out` says why
  bool exited = false;    // the child ended through exit or _exit, not a signal
  int status = -1;        // its exit status: 0 when the body returned
  std::string problems;   // every CardExpect that failed, one line each
  std::string out;        // the child's standard output (trace lines)
  std::string err;        // the child's standard error (failed saves)
};

// Runs `body` in a forked child whose working directory is a fresh card. The body writes
// the old files, calls `breakCard` to make the fault, saves, and checks with CardExpect.
// The body may also end the process itself (program end); its exit status comes back.
CardResult RunOnCard(CardFault fault, const std::function<void(const std::function<void()>& breakCard)>& body);

// Inside a body: records `what` as a problem unless `ok`.
void CardExpect(bool ok, const std::string& what);
