// Meshes: the direction table, packing, normals, expansion into triangles, bounds and the
// world's building calls.
#include "engine3d/mesh_object.h"

#include <cmath>

#include "engine3d/display_lists.h"
#include "engine3d/normal_directions.h"
#include "gl/sgl.h"
#include "gl/sgl_state.h"
#include "tests/engine3d/engine3d_fixtures.h"

namespace {

// Builds a vertex record at the given position and stores the colour in both forms, packed and as
// ColourOfPacked derives it, so a test can check either one. The default colour is white,
// 0xFFFFFF.
MeshVertex At(float x, float y, float z, uint32_t colour = 0xFFFFFF) {
  MeshVertex r;
  r.position = {x, y, z};
  r.packedColour = colour;
  r.colour = ColourOfPacked(colour);
  return r;
}

// A marker is an ordinary record at the origin whose packed colour carries the marker value.
// Packing and expansion recognise it by that colour alone.
MeshVertex Marker(uint32_t value) { return At(0, 0, 0, value); }

// A one-group mesh whose stream holds the records, packed.
MeshObjectX Packed(const std::vector<MeshVertex>& stream) {
  MeshObjectX mesh;
  MeshGroup& group = mesh.groups.AppendDefault();
  for (const MeshVertex& r : stream) group.stream.Append(r);
  // PackVertices consumes the stream. Afterwards the group's packed array, offset and scale, and
  // the mesh's palette and u/v lists hold the data, and the stream is empty.
  mesh.PackVertices();
  return mesh;
}

// First checks five rows of the table exactly. Then it checks that every entry has unit length and
// that each entry, stretched to length 3, still maps back to its own index, which shows that
// FindNearestDirection compares direction only.
TEST(NormalDirections, TableHoldsTheUnitDirectionsInOrder) {
  const struct {
    int index;
    float x, y, z;
  } rows[] = {{0, -0.525731f, 0.0f, 0.850651f},
              {1, -0.442863f, 0.238856f, 0.864188f},
              {5, 0.0f, 0.0f, 1.0f},
              {84, 0.0f, 0.0f, -1.0f},
              {161, -0.688191f, -0.587785f, -0.425325f}};
  for (const auto& row : rows) {
    EXPECT_EQ(NormalDirections[row.index][0], row.x) << row.index;
    EXPECT_EQ(NormalDirections[row.index][1], row.y) << row.index;
    EXPECT_EQ(NormalDirections[row.index][2], row.z) << row.index;
  }
  for (int i = 0; i < kNormalDirectionCount; ++i) {
    const float* d = NormalDirections[i];
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0f, 1e-5f) << i;
    EXPECT_EQ(FindNearestDirection({d[0] * 3, d[1] * 3, d[2] * 3}), i) << "each entry is its own nearest";
  }
  // The zero vector has no direction and yields index 0, the first entry.
  EXPECT_EQ(FindNearestDirection({0, 0, 0}), 0);
  // (0,0,1) lands on row 5 and (0,0,-2) on row 84, the rows checked above. Later tests use 84 as
  // the -z normal.
  EXPECT_EQ(FindNearestDirection({0, 0, 1}), 5);
  EXPECT_EQ(FindNearestDirection({0, 0, -2}), 84);
}

// With only markers there is no position range. Scale stays 1 and offset 0 rather than being
// derived from a zero extent.
TEST(Packing, MarkersOnlyAndOneVertex) {
  MeshObjectX markers = Packed({Marker(kMarkerStrip), Marker(kMarkerFan)});
  EXPECT_EQ(markers.groups[0].scale.x, 1.0f);
  EXPECT_EQ(markers.groups[0].scale.z, 1.0f);
  EXPECT_EQ(markers.groups[0].offset.y, 0.0f);

  // A single vertex has zero extent on every axis, so scale stays 1 and the offset is minus the
  // position. Every byte is 0, and unpacking gives 0 * 1 - (-2) = 2 on x.
  MeshObjectX one = Packed({At(2, 3, 4)});
  const MeshGroup& g = one.groups[0];
  EXPECT_EQ(g.scale.x, 1.0f);
  EXPECT_EQ(g.offset.x, -2.0f);
  EXPECT_EQ(g.offset.y, -3.0f);
  EXPECT_EQ(g.offset.z, -4.0f);
  EXPECT_EQ(g.packed[0].x + g.packed[0].y + g.packed[0].z, 0);
  const MeshVertex back = one.UnpackVertex(g, 0);
  EXPECT_EQ(back.position.x, 2.0f);
  EXPECT_EQ(back.position.y, 3.0f);
  EXPECT_EQ(back.position.z, 4.0f);
  EXPECT_EQ(g.stream.Count(), 0) << "packing empties the stream";
}

// Each axis is mapped onto bytes 0..255 over its own range. The minimum packs to 0, the maximum to
// exactly 255, and the values between are truncated. For example, 3 over 0..10 gives 3 * 25.5 =
// 76.5, stored as 76, and 100.25 over 100..101 gives 63.75, stored as 63. A middle value equal to
// the minimum gives 0.
TEST(Packing, AxisExtremesAreExactAndTheRestTruncates) {
  const struct {
    float lo, mid, hi;
    uint8_t midByte;
  } rows[] = {
      {0.0f, 0.5f, 1.0f, 127},   // 0.5 / (1/255) = 127.5
      {-1.0f, 0.0f, 1.0f, 127},  // float arithmetic alone gives 254 for the maximum here
      {0.0f, 3.0f, 10.0f, 76},
      {-7.5f, -7.5f, 2.0f, 0},
      {100.0f, 100.25f, 101.0f, 63},
  };
  for (const auto& row : rows) {
    MeshObjectX mesh = Packed({At(row.lo, 0, 0), At(row.mid, 0, 0), At(row.hi, 0, 0)});
    const MeshGroup& g = mesh.groups[0];
    EXPECT_EQ(g.packed[0].x, 0) << row.lo;
    EXPECT_EQ(g.packed[1].x, row.midByte) << row.mid;
    EXPECT_EQ(g.packed[2].x, 255) << row.hi;
    // The tolerance scales with the axis range, because one byte step is range / 255.
    EXPECT_NEAR(mesh.UnpackVertex(g, 2).position.x, row.hi, 1e-4f * std::fabs(row.hi - row.lo));
  }
}

// The palette is built in first-seen order, and marker values count as colours. A repeated colour
// reuses its index, so the second kMarkerStrip marker (record 5) gets index 0 again.
TEST(Packing, PaletteMarkersTextureListsAndMarkerBytes) {
  std::vector<MeshVertex> stream{Marker(kMarkerStrip), At(5, 6, 7, 0x0000FF), At(8, 9, 1, 0x0000FF),
                                 At(1, 2, 3, 0xFF0000), Marker(kMarkerTriangles), Marker(kMarkerStrip)};
  for (size_t i = 0; i < stream.size(); ++i) {
    stream[i].u = static_cast<float>(i);
    stream[i].v = 10.0f + static_cast<float>(i);
    stream[i].normal = {0, 0, 1};
  }
  MeshObjectX mesh = Packed(stream);
  EXPECT_EQ(mesh.palette.Count(), 4);
  const uint32_t palette[] = {kMarkerStrip, 0x0000FF, 0xFF0000, kMarkerTriangles};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.palette[i], palette[i]);
  const uint8_t indices[] = {0, 1, 1, 2, 3, 0};
  const MeshGroup& g = mesh.groups[0];
  for (int k = 0; k < 6; ++k) EXPECT_EQ(g.packed[k].colourIndex, indices[k]) << k;
  // Markers get zero position and direction bytes, whatever came before them.
  for (int k : {0, 4, 5}) {
    const PackedVertex& p = g.packed[k];
    EXPECT_EQ(p.x | p.y | p.z | p.normalIndex | p.tangentIndex | p.bitangentIndex, 0) << k;
  }
  // Record 1 has normal (0,0,1), which packs to direction index 5.
  EXPECT_EQ(g.packed[1].normalIndex, 5);
  ASSERT_EQ(mesh.uList.Count(), 6) << "one pair per record of group 0, markers included";
  // The stored lists keep u and v exactly as given: record 3 has u 3 and v 13. Only UnpackVertex
  // changes the sign of v.
  EXPECT_EQ(mesh.uList[3], 3.0f);
  EXPECT_EQ(mesh.vList[3], 13.0f);
  EXPECT_EQ(mesh.UnpackVertex(g, 3).v, -13.0f) << "unpacking negates v";

  // Colours 0..256 make 257 distinct entries, one more than an 8-bit colourIndex can address.
  std::vector<MeshVertex> many;
  for (uint32_t c = 0; c < 257; ++c) many.push_back(At(0, 0, 0, c));
  MeshObjectX wide = Packed(many);
  EXPECT_EQ(wide.palette.Count(), 257);
  EXPECT_EQ(wide.groups[0].packed[256].colourIndex, 0) << "a 257th value is stored with index 0";
}

TEST(Normals, FaceNormalsWeldingAndTheReadyFlag) {
  // Counter-clockwise from +z; the face normal is (w2 - w1) x (w1 - w0), so -z.
  MeshObjectX mesh = Packed({Marker(kMarkerTriangles), At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)});
  // The ComputeNormals flags as used in these tests are: compute normals, weld corners at the same
  // position, compute tangents. Here each corner of the lone triangle takes the face normal, index
  // 84.
  mesh.ComputeNormals(1, 0, 0);
  for (int k = 1; k < 4; ++k) EXPECT_EQ(mesh.groups[0].packed[k].normalIndex, 84) << k;
  EXPECT_EQ(mesh.normalsReady, 1);
  // After overwriting one index, a second call leaves it at 7. With normalsReady set,
  // ComputeNormals touches no vertex.
  mesh.groups[0].packed[1].normalIndex = 7;
  mesh.ComputeNormals(1, 0, 0);
  EXPECT_EQ(mesh.groups[0].packed[1].normalIndex, 7) << "normals ready: nothing recomputed";

  // Every other strip triangle winds the other way; its face normal is turned back.
  MeshObjectX strip = Packed({Marker(kMarkerStrip), At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(1, 1, 0)});
  strip.ComputeNormals(1, 0, 0);
  // Corners 2 and 3 belong to both strip triangles. All four corners come out as 84 only because
  // the second triangle's reversed normal is turned back to agree with the first.
  for (int k = 1; k < 5; ++k) EXPECT_EQ(strip.groups[0].packed[k].normalIndex, 84) << k;

  // Two separate triangles folded along the shared edge (0,0,0)-(0,1,0): welded corners
  // take the sum of both faces, unwelded ones their own face's.
  const std::vector<MeshVertex> fold{Marker(kMarkerTriangles), At(0, 0, 0), At(1, 0, 0), At(0, 1, 0),
                                     At(0, 1, 0),              At(0, 0, 0), At(0, 0, 1)};
  MeshObjectX welded = Packed(fold);
  MeshObjectX apart = Packed(fold);
  welded.ComputeNormals(1, 1, 0);
  apart.ComputeNormals(1, 0, 0);
  // The second face, (0,1,0), (0,0,0), (0,0,1), gives (0,0,1) x (0,-1,0) = (1,0,0). Added to the
  // first face's (0,0,-1), the welded corners point along (1,0,-1) before snapping to the nearest
  // table entry.
  const uint8_t sum = FindNearestDirection({1, 0, -1});
  EXPECT_EQ(welded.groups[0].packed[1].normalIndex, sum);
  EXPECT_EQ(welded.groups[0].packed[5].normalIndex, sum);
  EXPECT_EQ(apart.groups[0].packed[1].normalIndex, 84);
  EXPECT_EQ(apart.groups[0].packed[5].normalIndex, FindNearestDirection({1, 0, 0}));
  EXPECT_EQ(welded.groups[0].packed[2].normalIndex, 84) << "an unshared corner keeps its face's";
}

// u rises along +x and v along +y. The tangent snaps toward +x and the bitangent toward -y because
// v is negated. The normal flag is 0, so normalIndex keeps the value it had before the call.
TEST(Normals, TangentsFollowRisingUAndV) {
  std::vector<MeshVertex> tri{Marker(kMarkerTriangles), At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
  tri[2].u = 1.0f;
  tri[3].v = 1.0f;
  MeshObjectX mesh = Packed(tri);
  mesh.ComputeNormals(0, 0, 1);
  EXPECT_EQ(mesh.groups[0].packed[1].tangentIndex, FindNearestDirection({1, 0, 0}));
  EXPECT_EQ(mesh.groups[0].packed[1].bitangentIndex, FindNearestDirection({0, -1, 0})) << "v is negated";
  EXPECT_EQ(mesh.groups[0].packed[1].normalIndex, 0) << "normals not asked for";
}

TEST(Groups, AssignCopiesArraysButNotBounds) {
  MeshGroup source;
  // colourIndex is the seventh field, so 7 here is what is checked after Assign.
  source.packed.Append(PackedVertex{1, 2, 3, 4, 5, 6, 7});
  source.stream.Append(At(1, 1, 1));
  source.offset = {1, 2, 3};
  source.scale = {4, 5, 6};
  source.radius = 9.0f;
  MeshGroup target;
  // 600 entries give the target more storage than the source's single record needs. The unchanged
  // Data pointer shows that Assign copies into that storage instead of reallocating.
  for (int i = 0; i < 600; ++i) target.packed.Append(PackedVertex{});
  const PackedVertex* storage = target.packed.Data();
  target.radius = 2.0f;
  target.Assign(source);
  EXPECT_EQ(target.packed.Data(), storage) << "storage large enough is kept";
  ASSERT_EQ(target.packed.Count(), 1);
  EXPECT_EQ(target.packed[0].colourIndex, 7);
  EXPECT_EQ(target.stream.Count(), 1);
  EXPECT_EQ(target.scale.y, 5.0f);
  EXPECT_EQ(target.radius, 2.0f);
}

using Building = WorldTest;

// A fresh world has kObjectSlotCount slots, a capacity of 4224, normal mode 2 and level 0, and no
// slot holds anything.
TEST_F(Building, FreshWorldAndSlotReservation) {
  EXPECT_EQ(world->slots.Count(), kObjectSlotCount);
  EXPECT_EQ(world->slots.Capacity(), 4224);
  EXPECT_EQ(world->normalMode, 2);
  EXPECT_EQ(world->currentLevel, 0);
  for (const ObjectSlot& s : world->slots) ASSERT_TRUE(s.present == 0 && s.isScene == 0 && s.meshes.Count() == 0);
  ObjectSlot& slot = world->slots[9];
  // ReserveMeshes rounds the capacity up. Requests of 1 and 512 both give 512, and 513 gives 640.
  slot.ReserveMeshes(1);
  EXPECT_EQ(slot.meshes.Capacity(), 512);
  slot.ReserveMeshes(512);
  EXPECT_EQ(slot.meshes.Capacity(), 512);
  slot.ReserveMeshes(513);
  EXPECT_EQ(slot.meshes.Capacity(), 640);
  world->SetCullMode(5);
  EXPECT_EQ(world->cullMode, 5);
}

// In each row the stream indexes the points a..e, whose x equals the index. The expected triangles
// show the expansion rules. A strip swaps the first two corners of every second triangle, giving
// (c, b, d). A fan pivots on its first vertex. Separate triangles drop an incomplete tail. An
// unknown kind expands like a strip.
TEST_F(Building, StripsFansAndSeparateTriangles) {
  const Point a{0, 0, 0}, b{1, 1, 1}, c{2, 2, 0}, d{3, 0, 1}, e{4, 1, 0};
  const struct {
    const char* name;
    int kind;
    std::vector<int> stream;
    std::vector<Point> triangles;
  } rows[] = {
      {"strip", kKindStrip, {0, 1, 2, 3}, {a, b, c, c, b, d}},
      {"strip of five", kKindStrip, {0, 1, 2, 3, 4}, {a, b, c, c, b, d, c, d, e}},
      {"marker of kind 0 ends the strip", kKindStrip, {0, 1, 2, -1, 3}, {a, b, c}},
      {"fan", kKindFan, {0, 1, 2, 3, 4}, {a, b, c, a, c, d, a, d, e}},
      {"separate", kKindTriangles, {0, 1, 2, 3, 4}, {a, b, c}},
      {"any other kind is a strip", 7, {0, 1, 2, 3}, {a, b, c, c, b, d}},
      {"nothing completes", kKindFan, {0, 1, -3, 2}, {}},
  };
  for (const auto& row : rows) {
    BuildObject(*world, 3, row.kind, row.stream);
    EXPECT_EQ(Positions(Mesh(3).groups[0]), row.triangles) << row.name;
    // Every row rebuilds slot 3, and the slot still has exactly one display list.
    EXPECT_EQ(Mesh(3).displayLists.Count(), 1) << row.name;
  }
}

TEST_F(Building, VertexColoursTexturesAndMarkerColours) {
  world->StartObject(1, kKindTriangles);
  world->AddVertex(0, 0, 0, 0.25f, 0.5f, 0xFFFFFF);
  world->AddVertex(1, 0, 0, 0, 0, 0x0000FF);
  world->AddVertex(0, 1, 0, 0, 0, 0xFFFFFFFC);  // white, and a vertex like any other
  world->AddVertex(9, 9, 9, 0, 0, 0xFFFFFFFE);  // acts as a strip marker once packed
  world->AddVertex(0, 0, 1, 0, 0, 0xFFFFFF);
  world->AddVertex(0, 0, 2, 0, 0, 0xFFFFFF);
  world->AddVertex(0, 0, 3, 0, 0, 0xFFFFFF);
  world->AddVertex(0, 0, 4, 0, 0, 0xFFFFFF);
  world->EndObject();
  const MeshGroup& g = Mesh(1).groups[0];
  // The first three records form a separate triangle. The 0xFFFFFFFE record switches to a strip
  // over the four z vertices, which gives two triangles, so 3 + 6 records.
  ASSERT_EQ(g.triangles.Count(), 9);
  EXPECT_EQ(g.triangles[0].colour.x, 1.0f);
  EXPECT_EQ(g.triangles[0].v, -0.5f) << "v is negated";
  EXPECT_EQ(g.triangles[1].colour.x, 1.0f);
  EXPECT_EQ(g.triangles[1].colour.y, 0.0f);
  EXPECT_EQ(g.triangles[2].colour.z, 1.0f);
  EXPECT_EQ(g.triangles[2].position.y, 1.0f);
  // The strip after the marker colour: (z1, z2, z3), (z3, z2, z4).
  EXPECT_NEAR(g.triangles[6].position.z, 3.0f, 0.02f);
  // Because 4.0 comes back exactly, the marker record's 9 did not widen the z range. The value 3.0
  // between them is only within a byte step of 4/255.
  EXPECT_EQ(g.triangles[8].position.z, 4.0f) << "the maximum is exact";
  // The blue vertex alone is enough to set hasColours.
  EXPECT_EQ(Mesh(1).hasColours, 1);

  BuildObject(*world, 2, kKindStrip, {0, 1, 2});
  EXPECT_EQ(Mesh(2).hasColours, 0) << "white and markers only";
}

// A strip with one vertex completes nothing. The slot is still marked present, but it has no
// groups, and gBuildSlot3D returns to -1 after EndObject.
TEST_F(Building, ShortObjectsCallsWithoutAnObjectAndBadSlots) {
  world->StartObject(4, kKindStrip);
  world->AddVertex(1, 2, 3, 0, 0, 0xFFFFFF);
  world->EndObject();
  EXPECT_EQ(world->slots[4].present, 1);
  EXPECT_EQ(Mesh(4).groups.Count(), 0);
  EXPECT_EQ(gBuildSlot3D, -1);

  // With no object started, AddVertex, AddPrimitiveMarker and EndObject leave slot 4 as it was.
  world->AddVertex(1, 2, 3, 0, 0, 0);
  world->AddPrimitiveMarker(0);
  world->EndObject();
  EXPECT_EQ(Mesh(4).groups.Count(), 0);

  // Negative slots, slots at or past kObjectSlotCount, and a far index are all refused by
  // StartObject, LoadObject and SaveObject alike.
  for (int bad : {-1, kObjectSlotCount, 1 << 30}) {
    world->StartObject(bad, kKindStrip);
    world->AddVertex(0, 0, 0, 0, 0, 0);
    world->EndObject();
    EXPECT_EQ(gBuildSlot3D, -1);
    EXPECT_EQ(world->LoadObject("nothing.kmo", bad), 0);
    EXPECT_EQ(world->SaveObject("nothing.kmo", bad), 0);
  }
}

TEST_F(Building, BoundsOfPointsAndOfEmptyGroups) {
  MeshObjectX mesh;
  MeshGroup& point = mesh.groups.AppendDefault();
  // Three identical corners put the centre on that point with radius 0. The second group has no
  // triangles, and its preset centre of (5,5,5) is reset.
  for (int i = 0; i < 3; ++i) point.triangles.Append(At(1, 2, 4));
  MeshGroup& empty = mesh.groups.AppendDefault();
  empty.centre = {5, 5, 5};
  mesh.ComputeBounds();
  EXPECT_EQ(mesh.groups[0].centre.x, 1.0f);
  EXPECT_EQ(mesh.groups[0].centre.z, 4.0f);
  EXPECT_EQ(mesh.groups[0].radius, 0.0f);
  EXPECT_EQ(mesh.groups[1].centre.x, 0.0f) << "an empty group has centre 0, not NaN";
  EXPECT_EQ(mesh.groups[1].radius, 0.0f);

  BuildObject(*world, 5, kKindTriangles, {0, 3, 6});  // (0,0,0), (3,0,1), (6,0,0)
  // The tolerances allow for positions passing through byte packing before the bounds are
  // computed.
  EXPECT_NEAR(Mesh(5).groups[0].centre.x, 3.0f, 0.02f);
  EXPECT_NEAR(Mesh(5).groups[0].radius, 3.0f, 0.05f);
}

TEST_F(Building, RebuiltObjectsRecordIntoTheirOldLists) {
  BuildObject(*world, 6, kKindStrip, {0, 1, 2, 3});
  const int32_t list = Mesh(6).displayLists[0];
  // Rebuilding slot 6 with a different kind records into the list id it already held.
  BuildObject(*world, 6, kKindFan, {0, 1, 2, 3, 4});
  EXPECT_EQ(Mesh(6).displayLists.Count(), 1);
  EXPECT_EQ(Mesh(6).displayLists[0], list) << "no new list for a rebuilt object";

  // A slot emptied for good hands its list to the next object.
  EXPECT_EQ(world->LoadObject("no-such-file.kmo", 6), 0);
  // Slot 7 has no list of its own yet, so it takes the id that slot 6 gave up instead of a new
  // one.
  BuildObject(*world, 7, kKindStrip, {0, 1, 2});
  EXPECT_EQ(Mesh(7).displayLists[0], list);
}

TEST_F(Building, NormalModesOfEndObject) {
  // Two triangles folded along a shared edge; vertex 1 and 5 sit at the same place.
  const struct {
    int32_t mode;
    uint8_t shared;
    int32_t ready;
  } rows[] = {{kNormalsNone, 0, 0},
              {kNormalsPerVertex, 84, 1},
              {kNormalsWelded, FindNearestDirection({1, 0, -1}), 1},
              {9, 0, 0}};
  // No normals and an unknown mode (9) both leave index 0 and normalsReady 0. Per-vertex mode
  // gives the face's 84, and welded mode gives the snapped (1,0,-1) sum. The count of 6 triangle
  // records shows the mode affects normals only.
  for (const auto& row : rows) {
    world->normalMode = row.mode;
    world->StartObject(2, kKindTriangles);
    for (const Point& p : {Point{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}})
      world->AddVertex(p.x, p.y, p.z, 0, 0, 0xFFFFFF);
    world->EndObject();
    EXPECT_EQ(Mesh(2).groups[0].packed[1].normalIndex, row.shared) << row.mode;
    EXPECT_EQ(Mesh(2).normalsReady, row.ready) << row.mode;
    EXPECT_EQ(Mesh(2).groups[0].triangles.Count(), 6) << row.mode;
  }
}

TEST_F(Building, DisplayListsHoldTheTrianglesOfEachGroup) {
  world->StartObject(8, kKindFan);
  world->AddVertex(0, 0, 0, 0.5f, 0.25f, 0x0000FF);
  world->AddVertex(1, 0, 0, 0, 0, 0xFFFFFF);
  world->AddVertex(1, 1, 0, 0, 0, 0xFFFFFF);
  world->AddVertex(0, 1, 0, 0, 0, 0xFFFFFF);
  world->EndObject();
  const int32_t list = Mesh(8).displayLists[0];
  // The id must index the front end's own list table.
  ASSERT_TRUE(list >= 0 && list < gSglState.lists.Count());
  const DisplayList& recorded = gSglState.lists[list];
  ASSERT_EQ(recorded.vertices.Count(), 6);
  EXPECT_EQ(recorded.indices.Count(), 6);
  EXPECT_EQ(recorded.hasColours, 1);
  EXPECT_EQ(recorded.hasNormals, 1);
  // Values are recorded as 16.16 fixed point. Blue 0x0000FF gives r 1.0, stored as 65536. u 0.5
  // gives 32768, and v 0.25, negated, gives -16384. Record 4 is the second fan triangle's middle
  // corner, (1,1,0).
  EXPECT_EQ(recorded.vertices[0].r, 65536);
  EXPECT_EQ(recorded.vertices[0].g, 0);
  EXPECT_EQ(recorded.vertices[0].u, 32768);
  EXPECT_EQ(recorded.vertices[0].v, -16384) << "the negated v";
  EXPECT_EQ(recorded.vertices[4].x, 65536);

  // White objects record no colours; a group that completes no triangle an empty list.
  BuildObject(*world, 8, kKindStrip, {0, 1, 2, -1, 4, 5});
  EXPECT_EQ(Mesh(8).displayLists[0], list);
  EXPECT_EQ(gSglState.lists[list].hasColours, 0);
  // After the marker, the two vertices complete no triangle, so only the first three are recorded.
  EXPECT_EQ(gSglState.lists[list].vertices.Count(), 3);
  world->StartObject(8, kKindFan);
  // Three fan markers and no vertices give one group with zero triangles. The reused list is
  // recorded empty rather than dropped.
  for (int i = 0; i < 3; ++i) world->AddPrimitiveMarker(kKindFan);
  world->EndObject();
  ASSERT_EQ(Mesh(8).groups.Count(), 1);
  EXPECT_EQ(Mesh(8).groups[0].triangles.Count(), 0);
  EXPECT_EQ(Mesh(8).displayLists[0], list);
  EXPECT_EQ(gSglState.lists[list].vertices.Count(), 0);

  // A front-end reset destroys every list: rebuilt objects take new ones.
  SglReset(nullptr, nullptr, 0, 0);
  BuildObject(*world, 8, kKindStrip, {0, 1, 2});
  // After the reset, list ids start again from 0, so the rebuilt slot 8 gets id 0.
  ASSERT_EQ(gSglState.lists.Count(), 1);
  EXPECT_EQ(Mesh(8).displayLists[0], 0);
  EXPECT_EQ(gSglState.lists[0].vertices.Count(), 3);
}

}  // namespace
