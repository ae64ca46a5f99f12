// The directory listing: sub-directories first, then the files matching a pattern.
#include <dirent.h>
#include <sys/stat.h>

#include "runtime/core/growable_array.h"
#include "runtime/core/string_array.h"
#include "runtime/core/wildcard.h"
#include "runtime/files/file_commands.h"

// Lists the current directory into `names`. Each entry that stat reports as a directory comes
// first, with no pattern test, in readdir order; then come the other entries that the pattern
// matches. The result is the directory count times 65536 plus the file count: 3 directories and 5
// files give 196613. If opendir fails, `names` is dimensioned to 0 and the result is 0.
double ListDirectory(const BasicString& pattern, StringArray& names) {
  GrowableArray<BasicString> directories(128, 512);
  GrowableArray<BasicString> files(128, 512);
  if (DIR* dir = opendir(".")) {
    while (dirent* entry = readdir(dir)) {
      struct stat info;
      // An entry that stat cannot read is not counted as a directory and is kept only if the
      // pattern matches it. An empty pattern matches nothing, so it lists directories only.
      if (stat(entry->d_name, &info) == 0 && S_ISDIR(info.st_mode)) {
        directories.Append(BasicString(entry->d_name));
      } else if (WildcardMatch(entry->d_name, pattern.CStr())) {
        files.Append(BasicString(entry->d_name));
      }
    }
    closedir(dir);
  }
  const int32_t dirCount = directories.Count();
  const int32_t fileCount = files.Count();
  names.Dim(dirCount + fileCount);
  for (int32_t i = 0; i < dirCount; ++i) names(i) = directories[i];
  for (int32_t i = 0; i < fileCount; ++i) names(dirCount + i) = files[i];
  // A 32-bit count word: wraps as the console's int arithmetic does.
  return static_cast<uint32_t>(dirCount) * 65536u + static_cast<uint32_t>(fileCount);
}
