// Case-insensitive file lookup, the write chain and the read-path resolver.
#include "runtime/files/file_lookup.h"

#include <cstring>
#include <dirent.h>
#include <initializer_list>
#include <strings.h>

#include "runtime/files/archive.h"
#include "runtime/files/file_commands.h"

ResourceLookup* gMusicLookup = nullptr;
ResourceLookup* gDataLookup = nullptr;

namespace {

// Copies `src` into a path buffer; false when it does not fit.
bool CopyPath(char* dest, const char* src) {
  const size_t n = std::strlen(src);
  if (n >= static_cast<size_t>(kPathBufferSize)) return false;
  std::memmove(dest, src, n + 1);
  return true;
}

bool CanOpenForRead(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace

int GetNoCaseName4Input(const char* path, PathBuffer& out) {
  PathBuffer wanted;
  if (!CopyPath(wanted, path)) {
    // Longer than any path the runtime handles: nothing can be reported back.
    std::puts("GetNoCaseName4Input - bailing out");
    return 0;
  }
  if (CanOpenForRead(wanted)) {
    CopyPath(out, wanted);
    return 1;
  }
  std::printf("fopen(\"%s\", \"rb\") failed.\n", wanted);

  char* slash = std::strrchr(wanted, '/');
  const char* directory = ".";
  const char* name = wanted;
  if (slash != nullptr) {
    std::puts("internal error: relative pathname and non-matching case sensitivity");
    *slash = 0;
    directory = wanted;
    name = slash + 1;
  }

  DIR* dir = opendir(directory);
  if (dir == nullptr) {
    std::printf("cannot read directory %s - watch case sensitivity for directory names!\n", directory);
    std::puts("GetNoCaseName4Input - bailing out");
    return 0;
  }
  PathBuffer found;
  bool matched = false;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name) != 0) continue;
    const int n = slash != nullptr
                      ? std::snprintf(found, sizeof found, "%s/%s", directory, entry->d_name)
                      : std::snprintf(found, sizeof found, "%s", entry->d_name);
    matched = n >= 0 && n < kPathBufferSize;
    break;
  }
  closedir(dir);
  if (!matched) {
    std::puts("GetNoCaseName4Input - bailing out");
    return 0;
  }
  std::printf("can open(\"%s\") luckily\n", found);
  CopyPath(out, found);
  return 1;
}

FILE* OpenWriteFile(const char* path) {
  std::remove(path);
  PathBuffer corrected;
  if (GetNoCaseName4Input(path, corrected)) {
    if (FILE* f = std::fopen(corrected, "wb")) return f;
  }
  FILE* f = std::fopen(path, "wb");
  std::printf("ok, write mode - simply fopen now (%d)\n", f != nullptr ? 1 : 0);
  if (f == nullptr) f = std::fopen(path, "wb");
  if (f == nullptr) std::printf("can't write to file: %s\n", path);
  return f;
}

void ResourceLookup::Reset() {
  enabled = 1;
  if (tempPath[0] != 0) std::remove(tempPath);
  archiveName[0] = 0;
  tempPath[0] = 0;
}

int ResolveReadPath(ResourceLookup* context, const char* name, PathBuffer& out) {
  if (context != nullptr && context->tempPath[0] != 0) {
    std::remove(context->tempPath);
    context->tempPath[0] = 0;
  }
  if (name == nullptr || name[0] == 0) {
    out[0] = 0;
    return 0;
  }
  PathBuffer wanted;
  if (!CopyPath(wanted, name)) {
    std::printf("can't open(0): %s\n", name);
    return 0;
  }

  PathBuffer found;
  if (GetNoCaseName4Input(wanted, found) && CanOpenForRead(found)) {
    CopyPath(out, wanted);
    return 1;
  }
  if (context == nullptr || !context->enabled) {
    std::printf("can't open(0): %s\n", wanted);
    return 0;
  }
  if (context->archiveName[0] == 0) {
    context->enabled = 0;
    std::printf("can't open(2): %s\n", wanted);
    return 0;
  }
  PathBuffer archivePath;
  FILE* archive = nullptr;
  if (GetNoCaseName4Input(context->archiveName, archivePath)) archive = std::fopen(archivePath, "rb");
  if (archive == nullptr) {
    context->enabled = 0;
    std::printf("can't open(1): %s\n", wanted);
    return 0;
  }
  switch (ExtractArchiveEntry(*context, wanted, archive, out)) {
    case ArchiveOutcome::kNotAnArchive:
      context->enabled = 0;
      return 0;
    case ArchiveOutcome::kNoEntry:
      out[0] = 0;
      std::printf("can't open(3): %s\n", wanted);
      return 0;
    case ArchiveOutcome::kFound:
      return 1;
  }
  return 0;
}

int ResolveReadPath(ResourceLookup* context, BasicString& name) {
  char* buffer = name.GetBuffer(kPathBufferSize);
  const size_t length = std::strlen(buffer);
  PathBuffer resolved;
  // Too long for any path: fails without touching the name.
  if (length >= static_cast<size_t>(kPathBufferSize)) return ResolveReadPath(context, buffer, resolved);
  std::memcpy(resolved, buffer, length + 1);
  const int result = ResolveReadPath(context, resolved, resolved);
  std::memcpy(buffer, resolved, std::strlen(resolved) + 1);
  name.RecountLength();
  return result;
}

void CreateResourceLookups(const BasicString& exeDir) {
  if (gMusicLookup == nullptr) gMusicLookup = new ResourceLookup();
  if (gDataLookup == nullptr) gDataLookup = new ResourceLookup();
  SetLookupArchiveNames(exeDir, exeDir);
}

void ReleaseResourceLookups() {
  for (ResourceLookup** context : {&gMusicLookup, &gDataLookup}) {
    if (*context == nullptr) continue;
    (*context)->Reset();
    delete *context;
    *context = nullptr;
  }
}
