// The INI store: sections of key and value texts, loaded from and saved to one file.
#pragma once

#include <cstdint>

#include "runtime/core/basic_string.h"
#include "runtime/core/growable_array.h"

struct IniEntry {
  BasicString key;
  BasicString value;
};

struct IniSection {
  BasicString name;
  GrowableArray<IniEntry> keys{128, 512};
};

class IniStore {
 public:
  IniStore() = default;
  IniStore(const IniStore&) = delete;
  IniStore& operator=(const IniStore&) = delete;

  // Empties the store and reads the file (resolved through the data context) into it.
  // A file that cannot be read leaves the store empty but named.
  void Load(const BasicString& name);
  // Writes the store to its file when dirty and named; dirty stays set. A save that fails
  // keeps the old file and says so on the standard error.
  void Save();
  // Frees every section and the file name; does not save.
  void Free();

  // Value of the first matching key of the first matching section (any letter case).
  const BasicString* Find(const char* section, const char* key) const;
  // Sets, adds or removes a key; an empty key removes the whole section.
  void Put(const BasicString& section, const BasicString& key, const BasicString& value);

  const GrowableArray<IniSection>& Sections() const { return sections_; }
  const BasicString& FileName() const { return fileName_; }
  bool Dirty() const { return dirty_ != 0; }

 private:
  GrowableArray<IniSection> sections_{128, 512};
  BasicString fileName_;
  uint8_t dirty_ = 0;
};

extern IniStore gIniStore;

// The translated program's INI commands on gIniStore.
void IniOpen(const BasicString& name);
BasicString IniGet(const BasicString& section, const BasicString& key);
void IniPut(const BasicString& section, const BasicString& key, const BasicString& value);
// Exit handler of gIniStore: save, then free.
void FreeIniStore();

// Builds the line file, the channel table and the INI store, registering the exit
// handler of each right after it: at exit the INI store is saved first, then the
// channels close, then the line file is written back.
void InitFileUnitGlobals();
