// The line-indexed text file: lines of one named file read and written by number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/basic_string.h"

constexpr int kLineFileLines = 256;     // lines 0 to 255 are addressable
constexpr int kLineSlotLength = 1023;   // bytes a line keeps

class LineFile {
 public:
  LineFile() { Clear(); }

  // Makes `name` current (null: none), writing a changed file back first (a write-back that
  // fails keeps the old file and says so on the standard error). Returns 0,
  // or 3 (error code 3 recorded) when the named file cannot be found or opened; the
  // name stays current with empty lines then.
  int Switch(const char* name);
  // Stores `text` (cut to a slot) in line `line` (0 to 255) of the current file.
  void Put(int line, const char* text);
  // Line `line` of the current file with its trailing control bytes removed.
  std::string Get(int line) const;

  const std::string& Name() const { return name_; }
  int32_t Highest() const { return highest_; }
  bool Dirty() const { return dirty_ != 0; }

 private:
  void Clear();
  void WriteBack() const;

  std::string name_;
  // Every line of the file: lines past the addressable ones are kept for the write-back.
  std::vector<std::string> lines_;
  int32_t highest_ = 0;
  uint8_t dirty_ = 0;
};

extern LineFile gLineFile;

void LineFilePutText(const BasicString& name, double line, const BasicString& text);
void LineFilePutNumber(const BasicString& name, double line, double value);
void LineFilePutLine(const char* name, int line, const char* text);
// "NO_DATA" for an empty line or a line out of range (error 7 recorded); "NO_FILE"
// when the file does not load.
BasicString LineFileGetText(const BasicString& name, double line);
void LineFileGetLine(const char* name, int line, BasicString& result);
double LineFileGetNumber(const BasicString& name, double line);
// Exit handler: writes the current file back when changed.
void FlushLineFile();
