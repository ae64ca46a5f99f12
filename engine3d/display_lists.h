// The one place where the 3D engine records display lists in the GL front end.
#pragma once

#include <cstdint>

// Floats of one recorded vertex: position, normal, u, v, red, green, blue, 1.0.
constexpr int kListRecordFloats = 12;

// True while the number names a list of the front end (a reset destroys them all).
bool IsDisplayList(int32_t list);
// A list number to record into: one handed back earlier when there is one, else a new one.
int32_t AcquireDisplayList();
// Gives a number back for reuse by a later object; the list is emptied.
void ReleaseDisplayList(int32_t list);
// Replaces the list's contents by `count` records (kListRecordFloats each) as separate
// triangles, with vertex colours only when `colours` is set.
void RecordTriangleList(int32_t list, const float* records, int32_t count, bool colours);
