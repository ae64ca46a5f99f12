// The INI store: parsing, writing and the three INI commands.
#include "runtime/files/ini_store.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "runtime/files/file_channels.h"
#include "runtime/files/file_lookup.h"
#include "runtime/files/safe_save.h"

namespace {

// Longest line ReadSlotLine is asked for in Load; the line buffer there adds one byte for the
// terminator.
constexpr int kIniSlotLength = 1023;

// Carriage return and line feed count as blanks, so a line's own ending is skipped like spaces.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Copies the half-open range begin..end into a new text; an empty range gives an empty text.
BasicString TextOf(const char* begin, const char* end) {
  BasicString text;
  const size_t n = static_cast<size_t>(end - begin);
  char* data = text.GetBuffer(static_cast<uint32_t>(n));
  std::memcpy(data, begin, n);
  data[n] = 0;
  text.RecountLength();
  return text;
}

IniSection* FindSection(GrowableArray<IniSection>& sections, const char* name) {
  for (IniSection& section : sections) {
    if (strcasecmp(section.name.CStr(), name) == 0) return &section;
  }
  return nullptr;
}

// Parses one line into the pending keys; a header stores them as a section first.
void ParseLine(const char* line, GrowableArray<IniSection>& sections, BasicString& current,
               GrowableArray<IniEntry>& pending) {
  // Empty lines and lines whose first non-blank is ';' add nothing.
  const char* p = SkipBlanks(line);
  if (*p == 0 || *p == ';') return;
  if (*p == '[') {
    // Keys read so far are stored under the previous header's name (an empty name for keys before
    // any header). A header with no keys after it never becomes a section, and a repeated header
    // makes a second section rather than joining the first.
    if (pending.Count() > 0) {
      IniSection& section = sections.AppendDefault();
      section.name = current;
      section.keys = pending;
      pending.Clear();
    }
    const char* start = SkipBlanks(p + 1);
    const char* end = start;
    while (*end != 0 && !IsBlank(*end) && *end != '=') ++end;
    // The name stops at a blank or '=', and one closing ']' is dropped: "[Video]" gives "Video",
    // "[ Video ]" gives "Video" too. "[]" leaves nothing, so the current name stays as it was.
    if (end > start && end[-1] == ']') --end;
    if (end > start) current = TextOf(start, end);
    return;
  }
  const char* keyEnd = p;
  while (*keyEnd != 0 && *keyEnd != '=' && !IsBlank(*keyEnd)) ++keyEnd;
  // A line with no '=' is dropped; "width = 640" gives key "width" with the blanks before '='
  // skipped.
  if (*keyEnd == 0) return;
  const char* q = keyEnd;
  if (*q != '=') {
    q = SkipBlanks(q);
    if (*q != '=') return;
  }
  const char* value = SkipBlanks(q + 1);
  if (*value == 0) return;
  const char* valueEnd = value + std::strlen(value);
  while (valueEnd > value && static_cast<unsigned char>(valueEnd[-1]) < 0x20) --valueEnd;
  IniEntry& entry = pending.AppendDefault();
  entry.key = TextOf(p, keyEnd);
  entry.value = TextOf(value, valueEnd);
}

}  // namespace

void IniStore::Free() {
  sections_.Free();
  fileName_.Destroy();
  fileName_.InitEmpty();
}

void IniStore::Load(const BasicString& name) {
  // Cleared before anything else, so loading discards unsaved changes; IniOpen saves them first.
  dirty_ = 0;
  Free();

  PathBuffer path;
  const bool fits = name.Length() < kPathBufferSize;
  if (fits) std::memcpy(path, name.CStr(), static_cast<size_t>(name.Length()) + 1);
  // On a hit the resolved path becomes the file name, so Save writes to it, which for an archive
  // entry is the context's temporary file.
  if (fits && ResolveReadPath(gDataLookup, path, path)) {
    fileName_.AssignCString(path);
  } else {
    fileName_ = name;
  }
  sections_.SetGrowth(16, 8);

  FileChannel channel;
  if (!channel.OpenForRead(fileName_.CStr())) return;
  GrowableArray<IniEntry> pending(32, 32);
  BasicString current;
  char line[kIniSlotLength + 1];
  while (ReadSlotLine(channel.file, line, kIniSlotLength, channel.position) != LineEnd::kEndOfFile) {
    ParseLine(line, sections_, current, pending);
  }
  // The keys after the last header are stored here, as no later header flushes them.
  if (pending.Count() > 0) {
    IniSection& section = sections_.AppendDefault();
    section.name = current;
    section.keys = pending;
  }
  channel.Close();
}

// Sections and keys are written in stored order with CRLF endings; a key with an empty value is
// written as "key=", which Load drops.
void IniStore::Save() {
  if (dirty_ == 0 || fileName_.Length() == 0) return;
  // A save that cannot be written whole keeps the old file; only the changes are lost.
  SafeSave save(fileName_.CStr());
  if (save.file() == nullptr) return;
  for (const IniSection& section : sections_) {
    std::fprintf(save.file(), "[%s]\r\n", section.name.CStr());
    for (const IniEntry& entry : section.keys) std::fprintf(save.file(), "%s=%s\r\n", entry.key.CStr(), entry.value.CStr());
  }
  save.Commit();
}

// Only the first section with a matching name is searched: a key in a later section of the same
// name is never found.
const BasicString* IniStore::Find(const char* section, const char* key) const {
  for (const IniSection& s : sections_) {
    if (strcasecmp(s.name.CStr(), section) != 0) continue;
    for (const IniEntry& entry : s.keys) {
      if (strcasecmp(entry.key.CStr(), key) == 0) return &entry.value;
    }
    return nullptr;
  }
  return nullptr;
}

void IniStore::Put(const BasicString& section, const BasicString& key, const BasicString& value) {
  IniSection* found = FindSection(sections_, section.CStr());
  // Removal moves the last section into the gap, so order changes: sections A, B, C with A removed
  // become C, B.
  if (key.Length() == 0) {
    if (found == nullptr) return;
    // The last section takes the removed one's place.
    IniSection& last = sections_[sections_.Count() - 1];
    if (found != &last) *found = last;
    sections_.Resize(sections_.Count() - 1);
    dirty_ = 1;
    return;
  }
  if (found == nullptr) {
    found = &sections_.AppendDefault();
    found->name = section;
  }
  GrowableArray<IniEntry>& keys = found->keys;
  IniEntry* entry = nullptr;
  for (IniEntry& e : keys) {
    if (strcasecmp(e.key.CStr(), key.CStr()) == 0) {
      entry = &e;
      break;
    }
  }
  if (entry == nullptr) {
    // A new key is added even when its value is empty.
    IniEntry& added = keys.AppendDefault();
    added.key = key;
    added.value = value;
  } else if (value.Length() != 0) {
    entry->value = value;
  } else {
    // An empty value removes the key, moving the last key into its place as sections are moved.
    IniEntry& last = keys[keys.Count() - 1];
    if (entry != &last) *entry = last;
    keys.Resize(keys.Count() - 1);
  }
  dirty_ = 1;
}

void IniOpen(const BasicString& name) {
  // Saved here because Load clears the dirty flag and would lose the changes.
  if (gIniStore.Dirty()) gIniStore.Save();
  gIniStore.Load(name);
}

BasicString IniGet(const BasicString& section, const BasicString& key) {
  const BasicString* value = gIniStore.Find(section.CStr(), key.CStr());
  // A missing key and a stored value "NO_DATA" read the same.
  return value != nullptr ? *value : BasicString("NO_DATA");
}

void IniPut(const BasicString& section, const BasicString& key, const BasicString& value) {
  gIniStore.Put(section, key, value);
}

void FreeIniStore() {
  // Save does nothing when the store is clean or unnamed.
  gIniStore.Save();
  gIniStore.Free();
}
