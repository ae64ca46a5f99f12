// Case-insensitive file lookup, the write chain and the read-path resolver.
#include "runtime/files/file_lookup.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <strings.h>

#include "runtime/core/read_door.h"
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

// Whether the search finds `path`: a regular file, opened through the read door (and kept in
// `keep` when given), or a directory, which "rb" opens though no reader reads it. Anything else
// (a FIFO, a device, a file that cannot be read) is as good as missing.
bool Probe(const char* path, FILE** keep) {
  FILE* file = OpenForReading(path);
  if (file == nullptr) return errno == EISDIR;
  if (keep != nullptr) *keep = file;
  else std::fclose(file);
  return true;
}

}  // namespace

void NoCaseSearch::Close() {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
}

namespace {

// The search itself, trying each name through the read door; `open` keeps the found file open.
void Search(const char* path, NoCaseSearch& search, bool open) {
  search.Close();
  search.hasDirectory = false;
  search.entry[0] = search.path[0] = 0;
  std::strcpy(search.directory, ".");
  if (!CopyPath(search.wanted, path)) {
    search.wanted[0] = 0;
    search.result = NoCaseSearch::Result::TooLong;
    return;
  }
  FILE** keep = open ? &search.file : nullptr;
  if (Probe(search.wanted, keep)) {
    CopyPath(search.path, search.wanted);
    search.result = NoCaseSearch::Result::Exact;
    return;
  }
  const char* name = search.wanted;
  if (const char* slash = std::strrchr(search.wanted, '/')) {
    search.hasDirectory = true;
    const size_t n = static_cast<size_t>(slash - search.wanted);
    std::memcpy(search.directory, search.wanted, n);
    search.directory[n] = 0;
    name = slash + 1;
  }
  DIR* dir = opendir(search.directory);
  if (dir == nullptr) {
    search.result = NoCaseSearch::Result::NoDirectory;
    return;
  }
  search.result = NoCaseSearch::Result::NoMatch;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name) != 0) continue;
    const int n = search.hasDirectory
                      ? std::snprintf(search.path, sizeof search.path, "%s/%s", search.directory, entry->d_name)
                      : std::snprintf(search.path, sizeof search.path, "%s", entry->d_name);
    // An entry that is no file to read (the asked name's own FIFO, say) is passed over.
    if (n >= 0 && n < kPathBufferSize && Probe(search.path, keep)) {
      CopyPath(search.entry, entry->d_name);
      search.result = NoCaseSearch::Result::Matched;
      break;
    }
  }
  closedir(dir);
}

}  // namespace

bool SearchNoCase(const char* path, NoCaseSearch& search) {
  Search(path, search, true);
  return search.file != nullptr;
}

void PrintNoCaseSearch(const NoCaseSearch& search) {
  using Result = NoCaseSearch::Result;
  if (search.result == Result::Exact) return;
  if (search.result == Result::TooLong) {
    // Longer than any path the runtime handles: nothing can be reported back.
    std::puts("GetNoCaseName4Input - bailing out");
    return;
  }
  std::printf("fopen(\"%s\", \"rb\") failed.\n", search.wanted);
  if (search.hasDirectory) std::puts("internal error: relative pathname and non-matching case sensitivity");
  if (search.result == Result::Matched) {
    std::printf("can open(\"%s\") luckily\n", search.path);
    return;
  }
  if (search.result == Result::NoDirectory)
    std::printf("cannot read directory %s - watch case sensitivity for directory names!\n", search.directory);
  std::puts("GetNoCaseName4Input - bailing out");
}

int GetNoCaseName4Input(const char* path, PathBuffer& out) {
  NoCaseSearch search;
  Search(path, search, false);
  PrintNoCaseSearch(search);
  if (!search.Found()) return 0;
  CopyPath(out, search.path);
  return 1;
}

bool ReadToEnd(FILE* file, std::vector<uint8_t>& out) {
  constexpr size_t kPiece = 16 * 1024;
  out.clear();
  for (;;) {
    const size_t at = out.size();
    out.resize(at + kPiece);
    const size_t got = std::fread(out.data() + at, 1, kPiece, file);
    out.resize(at + got);
    if (got < kPiece) return std::ferror(file) == 0;
  }
}

FILE* OpenNoCaseForReading(const char* name) {
  NoCaseSearch search;
  SearchNoCase(name, search);
  PrintNoCaseSearch(search);
  return search.Take();
}

FileStart ReadFileStart(const char* name, void* out, size_t count) {
  FileStart start;
  FILE* file = OpenNoCaseForReading(name);
  if (file == nullptr) return start;
  start.opened = true;
  start.bytes = std::fread(out, 1, count, file);
  start.failed = std::ferror(file) != 0;
  std::fclose(file);
  return start;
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

namespace {

int Resolve(ResourceLookup* context, const char* name, PathBuffer& out, NoCaseSearch* opened) {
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

  NoCaseSearch local;
  NoCaseSearch& search = opened != nullptr ? *opened : local;
  SearchNoCase(wanted, search);
  PrintNoCaseSearch(search);
  if (search.file != nullptr) {
    // The name stays as asked: a matched file is found again by whoever opens it.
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
  NoCaseSearch archive;
  SearchNoCase(context->archiveName, archive);
  PrintNoCaseSearch(archive);
  if (!archive.Found()) {
    context->enabled = 0;
    std::printf("can't open(1): %s\n", wanted);
    return 0;
  }
  // A directory (start-up names the executable's) is found as "rb" opens it, and has no trailer.
  FILE* file = archive.Take();
  const ArchiveOutcome outcome =
      file == nullptr ? ArchiveOutcome::kNoEntry : ExtractArchiveEntry(*context, wanted, file, out);
  switch (outcome) {
    case ArchiveOutcome::kNotAnArchive:
      context->enabled = 0;
      return 0;
    case ArchiveOutcome::kNoEntry:
      out[0] = 0;
      std::printf("can't open(3): %s\n", wanted);
      return 0;
    case ArchiveOutcome::kFound:
      if (opened != nullptr) SearchNoCase(out, *opened);
      return 1;
  }
  return 0;
}

}  // namespace

int ResolveReadPath(ResourceLookup* context, const char* name, PathBuffer& out) {
  return Resolve(context, name, out, nullptr);
}

int ResolveReadPath(ResourceLookup* context, BasicString& name, NoCaseSearch* opened) {
  char* buffer = name.GetBuffer(kPathBufferSize);
  const size_t length = std::strlen(buffer);
  PathBuffer resolved;
  // Too long for any path: fails without touching the name.
  if (length >= static_cast<size_t>(kPathBufferSize)) return Resolve(context, buffer, resolved, opened);
  std::memcpy(resolved, buffer, length + 1);
  const int result = Resolve(context, resolved, resolved, opened);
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
