// Display-list numbers for the 3D engine's objects, and their recording.
#include "engine3d/display_lists.h"

#include "runtime/core/growable_array.h"

namespace {

int32_t gListsTaken = 0;
GrowableArray<int32_t> gFreeLists;

}  // namespace

int32_t AcquireDisplayList() {
  if (gFreeLists.Count() > 0) {
    const int32_t list = gFreeLists[gFreeLists.Count() - 1];
    gFreeLists.RemoveAt(gFreeLists.Count() - 1);
    return list;
  }
  return gListsTaken++;
}

void ReleaseDisplayList(int32_t list) {
  RecordTriangleList(list, nullptr, 0, false);
  gFreeLists.Append(list);
}

void RecordTriangleList(int32_t list, const float* records, int32_t count, bool colours) {}
