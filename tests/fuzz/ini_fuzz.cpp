// INI store: any bytes as an INI file; what a load keeps, a save and a second load keep too.
// One input in eight is a file its user made read-only, which the save leaves byte for byte.
#include <strings.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/files/ini_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using Flat = std::vector<std::string>;

// Every section name, key and value in order. A value of control bytes only loads as an
// empty value, which is written as "key=" and not loaded again: such keys, and sections
// left without keys, are not compared.
Flat Flatten(const IniStore& store) {
  Flat all;
  for (const IniSection& section : store.Sections()) {
    Flat keys;
    for (const IniEntry& entry : section.keys) {
      if (entry.value.Length() == 0) continue;
      keys.emplace_back(entry.key.CStr());
      keys.emplace_back(entry.value.CStr());
    }
    if (keys.empty()) continue;
    all.emplace_back(std::string("[") + section.name.CStr());
    all.insert(all.end(), keys.begin(), keys.end());
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::SetUp(fuzz::Place::kScratchConsole); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("in.ini", data, size);
  IniStore store;
  store.Load(BasicString(path.c_str()));
  const Flat loaded = Flatten(store);
  if (store.Sections().Count() > 0) {
    const IniSection& first = store.Sections()[0];
    if (first.keys.Count() > 0 && store.Find(first.name.CStr(), first.keys[0].key.CStr()) == nullptr) std::abort();
  }
  store.Find("Video", "width");

  // Rewritten by a save, it reads back alike. A put and its removal mark the store changed
  // and leave only an empty section, which the save writes as a header that loads as nothing.
  const char* kMark = "fuzz-mark";
  for (const IniSection& section : store.Sections())
    if (strcasecmp(section.name.CStr(), kMark) == 0) return store.Free(), 0;
  store.Put(BasicString(kMark), BasicString("k"), BasicString("v"));
  store.Put(BasicString(kMark), BasicString("k"), BasicString());
  const bool readOnly = size % 8 == 7;
  if (readOnly) chmod(path.c_str(), 0444);
  store.Save();
  if (readOnly && fuzz::ReadInput(path) != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
  store.Load(BasicString(path.c_str()));
  if (Flatten(store) != loaded) std::abort();
  store.Free();
  chmod(path.c_str(), 0644);
  return 0;
}
