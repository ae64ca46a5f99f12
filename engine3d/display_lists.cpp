// Display-list numbers for the 3D engine's objects, and their recording in the GL front end.
#include "engine3d/display_lists.h"

#include "gl/sgl.h"
#include "gl/sgl_state.h"
#include "runtime/core/growable_array.h"

namespace {

// Numbers handed back by objects that are gone, for the next objects to record into.
GrowableArray<int32_t> gFreeLists;
// Size of the front end's list table when we last looked: a smaller table means the front
// end was reset, which destroyed every list, so the numbers kept here name nothing any more.
int32_t gTableSeen = 0;

void ForgetListsAfterReset() {
  if (gSglState.lists.Count() < gTableSeen) gFreeLists.Clear();
  gTableSeen = gSglState.lists.Count();
}

}  // namespace

bool IsDisplayList(int32_t list) { return list >= 0 && list < gSglState.lists.Count(); }

int32_t AcquireDisplayList() {
  ForgetListsAfterReset();
  if (gFreeLists.Count() > 0) {
    const int32_t list = gFreeLists[gFreeLists.Count() - 1];
    gFreeLists.RemoveAt(gFreeLists.Count() - 1);
    return list;
  }
  const int32_t list = SglGenLists(1);
  gTableSeen = gSglState.lists.Count();
  return list;
}

void ReleaseDisplayList(int32_t list) {
  ForgetListsAfterReset();
  if (!IsDisplayList(list)) return;
  RecordTriangleList(list, nullptr, 0, false);
  gFreeLists.Append(list);
}

void RecordTriangleList(int32_t list, const float* records, int32_t count, bool colours) {
  SglNewList(list);
  SglSubmitPrimitives(kSglTriangles, count, records, 1, 1, 1, colours ? 1 : 0, 1);
  SglEndList(0);
}
