// The line-indexed text file and its get and put commands.
#include "runtime/files/line_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/error_location.h"
#include "runtime/files/file_channels.h"
#include "runtime/files/file_lookup.h"
#include "runtime/files/safe_save.h"

namespace {

// Line numbers come truncated toward zero; every negative number is out of range.
bool LineInRange(double line) { return line >= 0.0 && line < kLineFileLines; }

}  // namespace

// Every slot up to kLineFileLines exists after clearing, so Get and Put index any in-range line
// without growing.
void LineFile::Clear() {
  lines_.assign(kLineFileLines, std::string());
  highest_ = 0;
  dirty_ = 0;
  name_.clear();
}

void LineFile::WriteBack() const {
  // Written whole or not at all: a failing card keeps the old lines.
  SafeSave save(name_.c_str());
  if (save.file() == nullptr) return;
  for (int32_t i = 0; i <= highest_; ++i) {
    const std::string& line = lines_[static_cast<size_t>(i)];
    std::fwrite(line.data(), 1, line.size(), save.file());
    std::fwrite("\r\n", 1, 2, save.file());
  }
  save.Commit();
}

int LineFile::Switch(const char* name) {
  // The same name returns 0 without reading the file again.
  if (name != nullptr && name_ == name) return 0;
  // Written back before Clear, or the edits to the old file are lost; a null name only flushes.
  if (!name_.empty() && dirty_ != 0) WriteBack();
  Clear();
  if (name == nullptr) return 0;

  name_ = name;
  PathBuffer resolved;
  FILE* f = nullptr;
  // The resolved path is only read from: name_ keeps the name as asked, so write-back goes there
  // even for an archive hit.
  if (std::strlen(name) < static_cast<size_t>(kPathBufferSize) && ResolveReadPath(gDataLookup, name, resolved)) {
    f = OpenNoCaseForReading(resolved);
  }
  if (f == nullptr) {
    SetErrorCode(kErrorFile);
    return kErrorFile;
  }
  int32_t position = 0;
  char slot[kLineSlotLength + 1];
  // Lines past kLineFileLines are appended; highest_ ends at the last line read, 0 for an empty
  // file.
  for (size_t j = 0; ReadSlotLine(f, slot, kLineSlotLength, position) != LineEnd::kEndOfFile; ++j) {
    if (j >= lines_.size()) lines_.emplace_back();
    lines_[j] = slot;
    highest_ = static_cast<int32_t>(j);
  }
  std::fclose(f);
  return 0;
}

void LineFile::Put(int line, const char* text) {
  const size_t n = std::strlen(text);
  // Text longer than kLineSlotLength bytes is cut to that length.
  lines_[static_cast<size_t>(line)].assign(text, n < static_cast<size_t>(kLineSlotLength) ? n : kLineSlotLength);
  if (line > highest_) highest_ = line;
  dirty_ = 1;
}

std::string LineFile::Get(int line) const {
  std::string text = lines_[static_cast<size_t>(line)];
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 0x20) text.pop_back();
  return text;
}

void LineFilePutLine(const char* name, int line, const char* text) {
  // Checked before Switch, so a bad line number leaves the current file in place.
  if (line < 0 || line >= kLineFileLines) {
    SetErrorCode(kErrorArgument);
    return;
  }
  // A file that does not exist yet is filled from empty lines and created at write-back.
  gLineFile.Switch(name);
  gLineFile.Put(line, text);
}

void LineFilePutText(const BasicString& name, double line, const BasicString& text) {
  // Checked as a double before the cast, so a value like 1e12 never reaches the int conversion.
  if (!LineInRange(line)) {
    SetErrorCode(kErrorArgument);
    return;
  }
  LineFilePutLine(name.CStr(), static_cast<int>(line), text.CStr());
}

void LineFilePutNumber(const BasicString& name, double line, double value) {
  BasicString text;
  LineFilePutText(name, line, text.AssignNumber(value));
}

void LineFileGetLine(const char* name, int line, BasicString& result) {
  if (line < 0 || line >= kLineFileLines) {
    SetErrorCode(kErrorArgument);
    result.AssignCString("NO_DATA");
    return;
  }
  if (gLineFile.Switch(name) != 0) {
    result.AssignCString("NO_FILE");
    return;
  }
  const std::string text = gLineFile.Get(line);
  // An empty line reads as "NO_DATA".
  result.AssignCString(text.empty() ? "NO_DATA" : text.c_str());
}

BasicString LineFileGetText(const BasicString& name, double line) {
  BasicString result;
  if (!LineInRange(line)) {
    SetErrorCode(kErrorArgument);
    result.AssignCString("NO_DATA");
    return result;
  }
  LineFileGetLine(name.CStr(), static_cast<int>(line), result);
  return result;
}

double LineFileGetNumber(const BasicString& name, double line) {
  // "NO_DATA" and "NO_FILE" parse as 0.
  return std::strtod(LineFileGetText(name, line).CStr(), nullptr);
}

void FlushLineFile() { gLineFile.Switch(nullptr); }
