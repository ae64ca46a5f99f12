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

FILE* OpenFound(const char* name) {
  PathBuffer found;
  if (!GetNoCaseName4Input(name, found)) return nullptr;
  return std::fopen(found, "rb");
}

long MeasureAndRewind(FILE* f) {
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  return size < 0 ? 0 : size;
}

}  // namespace

double FileExists(const BasicString& name) {
  FILE* f = OpenFound(name.CStr());
  if (f == nullptr) return 0.0;
  std::fclose(f);
  return 1.0;
}

double FileSize(const BasicString& name) {
  FILE* f = OpenFound(name.CStr());
  if (f == nullptr) return 0.0;
  const long size = MeasureAndRewind(f);
  std::fclose(f);
  return static_cast<double>(static_cast<uint32_t>(size));
}

void CopyFile(const BasicString& source, const BasicString& destination) {
  FILE* in = OpenFound(source.CStr());
  if (in == nullptr) return;
  // A copy that cannot be made whole leaves no partial file and keeps an old destination.
  SafeSave out(destination.CStr());
  if (out.file() == nullptr) {
    std::fclose(in);
    return;
  }
  long remaining = MeasureAndRewind(in);
  char block[kCopyBlock];
  bool failed = false;
  while (remaining > 0) {
    const size_t n = remaining < static_cast<long>(kCopyBlock) ? static_cast<size_t>(remaining) : kCopyBlock;
    if (std::fread(block, 1, n, in) != n || std::fwrite(block, 1, n, out.file()) != n) {
      failed = true;
      break;
    }
    remaining -= static_cast<long>(n);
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
