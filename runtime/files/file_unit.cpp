// The file unit's global objects and their exit handlers, built in one place so that
// their construction and the handlers' registration follow one order.
#include <cstdlib>

#include "runtime/files/file_channels.h"
#include "runtime/files/ini_store.h"
#include "runtime/files/line_file.h"

LineFile gLineFile;
FileChannel gFileChannels[kChannelCount];
IniStore gIniStore;

void InitFileUnitGlobals() {
  static bool built = false;
  if (built) return;
  built = true;
  FlushLineFile();
  std::atexit(FlushLineFile);
  CloseAllChannels();
  std::atexit(CloseAllChannels);
  gIniStore.Free();
  std::atexit(FreeIniStore);
}

namespace {
// Runs before the program's entry, after the objects above are constructed.
const bool gFileUnitReady = (InitFileUnitGlobals(), true);
}  // namespace
