// Scene files: any bytes as a scene's text, loaded into an object slot from a folder that holds a
// binary object, a text object, a picture and a directory, so that the names a scene lists meet
// every kind of file, a directory among them.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine3d/scene_file.h"
#include "engine3d/world3d.h"
#include "platform/gp2x/upper_memory.h"
#include "platform/host/host_console.h"
#include "runtime/gfx2d/image_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kTriangleText = "KMOA 1.0\n0\n1\n255 0 0 3 0 0 1 0 2 0\n1\n3\n0 0 0\n1 0 0\n0 1 0\n";

void WriteListedFiles() {
  Arcwell3D world(nullptr);
  world.StartObject(0, kKindStrip);
  for (int i = 0; i < 4; ++i) world.AddVertex(i, i % 2, 0, 0.25f * i, 0.5f, 0x00FF00);
  world.EndObject();
  world.SaveObject((fuzz::ScratchDir() + "/crate.kmo").c_str(), 0);
  fuzz::WriteInput("tri.kmoa", reinterpret_cast<const uint8_t*>(kTriangleText), std::string(kTriangleText).size());
  const uint8_t pixels[] = {0, 0, 255, 128, 0, 255};  // red, then the key colour
  if (FILE* bmp = std::fopen((fuzz::ScratchDir() + "/wood.bmp").c_str(), "wb")) {
    WriteBmp24(bmp, pixels, 2, 1, sizeof pixels, 0);
    std::fclose(bmp);
  }
}

// The directories models and models/inner. They lie on the disk where it can be had: a seek to
// the end of a directory there claims a huge size, unlike in memory.
void MakeListedDirectories() {
  const std::string models = fuzz::ScratchDir() + "/models";
  static std::string* onDisk = new std::string("/tmp/meadow-fuzz-models-XXXXXX");
  if (mkdtemp(onDisk->data()) == nullptr || symlink(onDisk->c_str(), models.c_str()) != 0) {
    mkdir(models.c_str(), 0755);
    mkdir((models + "/inner").c_str(), 0755);
    return;
  }
  mkdir((*onDisk + "/inner").c_str(), 0755);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(*onDisk, ignored);
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp(fuzz::Place::kScratchConsole);
  host::Reset();
  InitUpperMemory();
  WriteListedFiles();
  MakeListedDirectories();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInput("scene.txt", data, size);
  const int32_t key = size > 0 && (data[size - 1] & 1) != 0 ? 0x8000FF : -1;
  ObjectSlot slot;
  LoadScene3D(path.c_str(), slot, key);
  slot.Empty();
  return 0;
}
