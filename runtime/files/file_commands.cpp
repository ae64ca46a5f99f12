// Whole-file commands: existence, size, copy, current directory, archive names.
#include "runtime/files/file_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "runtime/files/file_lookup.h"
#include "runtime/files/safe_save.h"

namespace {

constexpr size_t kCopyBlock = 4096;

}  // namespace

double FileExists(const BasicString& name) {
  NoCaseSearch search;
  SearchNoCase(name.CStr(), search);
  PrintNoCaseSearch(search);
  // A directory is found too, as it opens "rb"; IsDirectory tells the two apart.
  return search.Found() ? 1.0 : 0.0;
}

double FileSize(const BasicString& name) {
  // Only a regular file has a size to tell: a seek to a directory's end claims a huge one.
  FILE* f = OpenNoCaseForReading(name.CStr());
  if (f == nullptr) return 0.0;
  struct stat info;
  const bool known = fstat(fileno(f), &info) == 0;
  std::fclose(f);
  return known ? static_cast<double>(static_cast<uint32_t>(info.st_size)) : 0.0;
}

void CopyFile(const BasicString& source, const BasicString& destination) {
  FILE* in = OpenNoCaseForReading(source.CStr());
  if (in == nullptr) return;
  // A copy that cannot be made whole leaves no partial file and keeps an old destination.
  SafeSave out(destination.CStr());
  if (out.file() == nullptr) {
    std::fclose(in);
    return;
  }
  // Blocks up to the end as reading finds it, the last one holding the rest.
  char block[kCopyBlock];
  bool failed = false;
  for (;;) {
    const size_t n = std::fread(block, 1, kCopyBlock, in);
    if (std::ferror(in) != 0 || std::fwrite(block, 1, n, out.file()) != n) {
      failed = true;
      break;
    }
    if (n < kCopyBlock) break;
  }
  std::fclose(in);
  if (!failed) out.Commit();
}

double SetCurrentDir(const BasicString& path) {
  const int ok = chdir(path.CStr()) == 0 ? 1 : 0;
  std::printf("chdir(\"%s\") = %d\n", path.CStr(), ok);
  return ok;
}

BasicString GetCurrentDir() {
  // Grown until the path fits, so a deep directory is never reported as "/".
  std::string buffer(256, '\0');
  std::string path;
  for (;;) {
    if (getcwd(&buffer[0], buffer.size()) != nullptr) {
      path = buffer.c_str();
      break;
    }
    if (errno != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || path.back() != '/') path += '/';
  return BasicString(path.c_str());
}

int IsDirectory(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

void SetLookupArchiveNames(const BasicString& dataName, const BasicString& musicName) {
  const std::pair<ResourceLookup*, const BasicString*> targets[] = {{gDataLookup, &dataName},
                                                                     {gMusicLookup, &musicName}};
  for (const auto& [context, name] : targets) {
    if (context == nullptr) continue;
    context->Reset();
    // A name too long for the context leaves it empty: the first miss disables it.
    if (name->Length() < kPathBufferSize) std::memcpy(context->archiveName, name->CStr(), name->Length() + 1);
  }
}
