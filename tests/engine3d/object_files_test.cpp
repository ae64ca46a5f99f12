// Object files: kmo round trips, generated kmo and KMOA fixtures (accepted, rejected, cut at
// every field, counts past the file, junk), and saving that never loses the old file.
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "engine3d/kmo_file.h"
#include "engine3d/kmoa_file.h"
#include "tests/engine3d/engine3d_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// Adds a scratch directory and stdout capture to the world fixture. Load and LoadText keep
// whatever LoadKmoFile printed in printed, so tests can compare it.
class ObjectFiles : public WorldTest {
 protected:
  // Loads through LoadKmoFile; the printed lines go to `printed`.
  int32_t Load(MeshObject& mesh, const std::string& name) {
    testing::internal::CaptureStdout();
    const int32_t result = LoadKmoFile(mesh, name.c_str(), 0);
    // The flush makes sure buffered output reaches the capture before it is read.
    fflush(stdout);
    printed = testing::internal::GetCapturedStdout();
    return result;
  }
  // Always writes to t.kmo, even for KMOA text. Tests that pass KMOA text this way rely on
  // LoadKmoFile telling the formats apart by content.
  int32_t LoadText(MeshObject& mesh, const std::string& text) {
    WriteFile(dir / "t.kmo", text);
    return Load(mesh, dir / "t.kmo");
  }

  TempDir dir{"meadow-kmo"};
  std::string printed;
};

// Compares what a kmo file keeps: the palette, the u and v lists, sampled offset and scale axes,
// and each packed vertex's position, normal and colour bytes. Tangent bytes are not compared.
void ExpectSameLastingForm(const MeshObject& a, const MeshObject& b) {
  ASSERT_EQ(a.groups.Count(), b.groups.Count());
  ASSERT_EQ(a.palette.Count(), b.palette.Count());
  for (int i = 0; i < a.palette.Count(); ++i) EXPECT_EQ(a.palette[i], b.palette[i]);
  ASSERT_EQ(a.uList.Count(), b.uList.Count());
  for (int i = 0; i < a.uList.Count(); ++i) {
    EXPECT_EQ(a.uList[i], b.uList[i]);
    EXPECT_EQ(a.vList[i], b.vList[i]);
  }
  for (int g = 0; g < a.groups.Count(); ++g) {
    const MeshGroup& x = a.groups[g];
    const MeshGroup& y = b.groups[g];
    EXPECT_EQ(x.offset.x, y.offset.x);
    EXPECT_EQ(x.offset.z, y.offset.z);
    EXPECT_EQ(x.scale.y, y.scale.y);
    ASSERT_EQ(x.packed.Count(), y.packed.Count());
    for (int k = 0; k < x.packed.Count(); ++k) {
      const PackedVertex& p = x.packed[k];
      const PackedVertex& q = y.packed[k];
      EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z && p.normalIndex == q.normalIndex &&
                  p.colourIndex == q.colourIndex)
          << "group " << g << " vertex " << k;
    }
  }
}

// The first six vertices get multiples of 0x102030 and the rest are white. The fan marker starts a
// second run in the same group, so a save has markers, colours and u/v pairs to carry.
TEST_F(ObjectFiles, BuiltObjectsRoundTripThroughKmo) {
  world->StartObject(1, kKindStrip);
  for (int i = 0; i < 12; ++i)
    world->AddVertex(std::sin(i * 0.7f) * 3, i * 0.5f, std::cos(i * 0.3f), i * 0.125f, 1 - i * 0.0625f,
                     i < 6 ? 0x102030u * i : 0xFFFFFF);
  world->AddPrimitiveMarker(kKindFan);
  for (int i = 0; i < 5; ++i) world->AddVertex(i, -i, 2.0f * i, 0, 0, 0x00FF00);
  world->EndObject();
  const std::string path = dir / "built.kmo";
  ASSERT_EQ(world->SaveObject(path.c_str(), 1), 1);

  MeshObjectX loaded;
  ASSERT_EQ(Load(loaded, path), 1) << printed;
  ExpectSameLastingForm(Mesh(1), loaded);
  // The reloaded object has its normals ready, while its tangent index comes back 0.
  EXPECT_EQ(loaded.normalsReady, 1);
  EXPECT_EQ(loaded.groups[0].packed[1].tangentIndex, 0);

  // Loading the same file into a slot rebuilds triangles and bounds that match the built original.
  ASSERT_EQ(world->LoadObject(path.c_str(), 2), 1);
  EXPECT_EQ(world->slots[2].present, 1);
  EXPECT_EQ(Positions(Mesh(2).groups[0]), Positions(Mesh(1).groups[0]));
  EXPECT_EQ(Mesh(2).groups[0].radius, Mesh(1).groups[0].radius);
}

TEST_F(ObjectFiles, HeaderBytesAndVersions) {
  MeshObjectX mesh;
  MeshGroup& g = mesh.groups.AppendDefault();
  for (int i = 0; i < 3; ++i) g.stream.Append(MeshVertex{});
  // Packing three zero records and then appending a blue entry gives a palette of known size for
  // the header bytes below.
  mesh.PackVertices();
  mesh.palette.Append(0x0000FF);
  const std::vector<uint8_t> bytes = EncodeKmo(mesh);
  const std::vector<uint8_t> head{0x17, 0xB3, 0xC6, 0x00, 0x52, 0xB8, 0x1E, 0x85, 0xEB, 0x51, 0xF0, 0x3F,
                                  0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24), head);
  EXPECT_EQ(bytes.size(), 56u + 28 + 15) << "the group record starts at byte 56";

  const struct {
    double version;
    bool accepted;
  } rows[] = {{1.02, true}, {1.01, false}, {1.03, false}, {0.0, false}, {-1.02, false}, {NAN, false}, {1e300, false}};
  for (const auto& row : rows) {
    KmoSpec spec;
    spec.version = row.version;
    WriteFile(dir / "v.kmo", spec.Write().bytes);
    MeshObjectX loaded;
    EXPECT_EQ(Load(loaded, dir / "v.kmo"), row.accepted ? 1 : 0) << row.version;
    if (!row.accepted) {
      EXPECT_EQ(printed, "Wrong .kmo version.\n# read error\n" + (dir / "v.kmo") + "\n");
      EXPECT_EQ(loaded.groups.Count() + loaded.palette.Count() + loaded.uList.Count(), 0);
    }
  }
}

TEST_F(ObjectFiles, GeneratedFilesCutAtEveryFieldFailCleanly) {
  KmoSpec spec;
  spec.groups.push_back(KmoSpec::Group{});
  const FileBytes file = spec.Write();
  MeshObjectX mesh;
  ASSERT_EQ(ReadKmoBytes(mesh, file.bytes.data(), file.bytes.size(), 0), KmoReadResult::kLoaded);
  // The default spec plus one pushed group gives two groups.
  EXPECT_EQ(mesh.groups.Count(), 2);
  // Every field start and every byte in between. Cut inside the group count, every count
  // reads 0: an empty object.
  for (size_t cut = 0; cut < file.bytes.size(); ++cut) {
    const KmoReadResult result = ReadKmoBytes(mesh, file.bytes.data(), cut, 0);
    const KmoReadResult expected = cut < 4                ? KmoReadResult::kNotBinary
                                   : cut >= 12 && cut < 16 ? KmoReadResult::kLoaded
                                                           : KmoReadResult::kReadError;
    EXPECT_EQ(result, expected) << cut;
    EXPECT_EQ(mesh.groups.Count() + mesh.palette.Count() + mesh.uList.Count(), 0) << cut;
  }
  // Magic and version alone: an empty object with its normals ready, and nothing printed.
  WriteFile(dir / "head.kmo", std::vector<uint8_t>(file.bytes.begin(), file.bytes.begin() + 12));
  EXPECT_EQ(Load(mesh, dir / "head.kmo"), 1);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(mesh.normalsReady, 1);
  // LoadKmoFile accepts the object, but LoadObject refuses it because it has no groups.
  EXPECT_EQ(world->LoadObject((dir / "head.kmo").c_str(), 3), 0) << "an object without groups";

  // Through the file: the lines and an emptied mesh, even with the first group read.
  const size_t lastVertex = file.fieldStarts.back();
  WriteFile(dir / "cut.kmo", std::vector<uint8_t>(file.bytes.begin(), file.bytes.begin() + lastVertex));
  EXPECT_EQ(Load(mesh, dir / "cut.kmo"), 0);
  EXPECT_EQ(printed, "# read error\n" + (dir / "cut.kmo") + "\n");
  EXPECT_EQ(mesh.groups.Count(), 0);

  // Longer than its contents: the rest is not read.
  std::vector<uint8_t> longer = file.bytes;
  longer.insert(longer.end(), 100, 0xEE);
  // The trailing bytes are ignored. The last argument asks for the streams to be rebuilt from the
  // packed data.
  EXPECT_EQ(ReadKmoBytes(mesh, longer.data(), longer.size(), 1), KmoReadResult::kLoaded);
  EXPECT_EQ(mesh.groups[1].stream.Count(), 4) << "streams rebuilt when asked";
}

// Each row changes one field of the default spec. Counts larger than the remaining file and
// indices outside the palette, the u/v pairs or the direction table must all fail. Rows that load
// are then run through BuildTriangles and ComputeBounds to show that accepted data is usable.
TEST_F(ObjectFiles, CountsAndIndicesAreCheckedAgainstTheFile) {
  const struct {
    const char* name;
    void (*change)(KmoSpec&);
    KmoReadResult result;
  } rows[] = {
      {"as written", [](KmoSpec&) {}, KmoReadResult::kLoaded},
      {"no groups", [](KmoSpec& s) { s.groups.clear(); }, KmoReadResult::kLoaded},
      {"empty group", [](KmoSpec& s) { s.groups[0] = {0, {}}; }, KmoReadResult::kLoaded},
      {"palette count past the file", [](KmoSpec& s) { s.paletteCount = 0x7FFFFFFF; }, KmoReadResult::kReadError},
      {"pair count past the file", [](KmoSpec& s) { s.texCoordCount = 0x10000000; }, KmoReadResult::kReadError},
      {"group count past the file", [](KmoSpec& s) { s.groupCount = 1000; }, KmoReadResult::kReadError},
      {"vertex count past the file", [](KmoSpec& s) { s.groups[0].vertexCount = 0x40000000; },
       KmoReadResult::kReadError},
      {"negative group count", [](KmoSpec& s) { s.groupCount = 0xFFFFFFFF; }, KmoReadResult::kReadError},
      {"negative vertex count", [](KmoSpec& s) { s.groups[0].vertexCount = -5; }, KmoReadResult::kReadError},
      {"more vertices than pairs",
       [](KmoSpec& s) {
         s.groups[0].vertexCount = 5;
         s.groups[0].vertices.insert(s.groups[0].vertices.end(), {0, 0, 0, 0, 0});
       },
       KmoReadResult::kReadError},
      {"colour index past the palette", [](KmoSpec& s) { s.groups[0].vertices[9] = 2; }, KmoReadResult::kReadError},
      {"normal index 162", [](KmoSpec& s) { s.groups[0].vertices[8] = 162; }, KmoReadResult::kReadError},
      {"normal index 255", [](KmoSpec& s) { s.groups[0].vertices[3] = 255; }, KmoReadResult::kReadError},
  };
  for (const auto& row : rows) {
    KmoSpec spec;
    row.change(spec);
    const FileBytes file = spec.Write();
    MeshObjectX mesh;
    EXPECT_EQ(ReadKmoBytes(mesh, file.bytes.data(), file.bytes.size(), 0), row.result) << row.name;
    if (row.result == KmoReadResult::kLoaded) {
      mesh.BuildTriangles();
      mesh.ComputeBounds();
    }
  }
  // A file without groups loads, but gives the slot no object.
  KmoSpec none;
  none.groups.clear();
  WriteFile(dir / "none.kmo", none.Write().bytes);
  // The load fails and slot 3 is not marked present.
  EXPECT_EQ(world->LoadObject((dir / "none.kmo").c_str(), 3), 0);
  EXPECT_EQ(world->slots[3].present, 0);
}

TEST_F(ObjectFiles, JunkAndEmptyFilesFail) {
  MeshObjectX mesh;
  // A fixed seed makes the 200 rounds repeat on every run. Each round overwrites six bytes of a
  // valid file, and any result is allowed. A round that loads must then survive triangle building
  // and every ComputeNormals flag.
  uint64_t state = 12345;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> junk = KmoSpec{}.Write().bytes;
    for (int i = 0; i < 6; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // The offset skips the first four bytes, so every junk file still reads as binary and
      // reaches the field checks.
      junk[4 + (state >> 33) % (junk.size() - 4)] = static_cast<uint8_t>(state >> 24);
    }
    if (ReadKmoBytes(mesh, junk.data(), junk.size(), 1) == KmoReadResult::kLoaded) {
      mesh.BuildTriangles();
      mesh.ComputeNormals(1, 1, 1);
    }
  }
  // An empty file and a three-byte prefix both fail with the read-error lines.
  EXPECT_EQ(LoadText(mesh, ""), 0);
  EXPECT_EQ(printed, "# read error\n" + (dir / "t.kmo") + "\n");
  EXPECT_EQ(LoadText(mesh, "\x17\xB3\xC6"), 0);
  // A missing file prints only the lookup's own lines, not the read-error lines.
  EXPECT_EQ(Load(mesh, dir / "missing.kmo"), 0);
  EXPECT_EQ(printed.find("# read error"), std::string::npos) << "only the lookup's own lines";
}

TEST_F(ObjectFiles, ADirectoryNameLoadsNothing) {
  // A directory behaves like a file that does not open: nothing is printed and nothing is loaded.
  // This holds for the exact name and for another letter case, through LoadObject, and for
  // ParseKmoaText.
  std::filesystem::create_directory(dir / "Models");
  MeshObjectX mesh;
  EXPECT_EQ(Load(mesh, dir / "Models"), 0);
  EXPECT_EQ(printed, "") << "as a file that does not open";
  EXPECT_EQ(Load(mesh, dir / "models"), 0) << "found in another case";
  EXPECT_EQ(world->LoadObject((dir / "Models").c_str(), 1), 0);
  EXPECT_EQ(world->slots[1].present, 0);
  KmoaData text;
  EXPECT_EQ(ParseKmoaText(text, (dir / "Models").c_str()), 0);
}

TEST_F(ObjectFiles, SavingChecksTheListsAndKeepsTheOldFileOnFailure) {
  BuildObject(*world, 1, kKindStrip, {0, 1, 2, 3});
  const std::string path = dir / "keep.kmo";
  ASSERT_EQ(SaveKmoFile(Mesh(1), path.c_str()), 1);
  const std::vector<uint8_t> old = ReadBytes(path);

  MeshObjectX shortV = Mesh(1);
  // With vList one shorter than uList, SaveKmoFile refuses, and the existing file stays byte for
  // byte the same.
  shortV.vList.RemoveAt(0);
  EXPECT_EQ(SaveKmoFile(shortV, path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), old);

  {
    // Writes past a tiny size limit fail: the old file must stay whole.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // SIGXFSZ is ignored so that exceeding RLIMIT_FSIZE makes the write fail with an error instead
    // of ending the process. The limit and the handler are both restored before the EXPECT, so a
    // failure cannot leave them changed.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    testing::internal::CaptureStdout();
    const int32_t result = world->SaveObject(path.c_str(), 1);
    testing::internal::GetCapturedStdout();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 0) << "a failed write is reported";
  }
  // The old bytes survive even though writing the new ones failed.
  EXPECT_EQ(ReadBytes(path), old);

  testing::internal::CaptureStdout();
  // A missing folder fails the save, and the printed lines must include both messages checked
  // below.
  EXPECT_EQ(SaveKmoFile(Mesh(1), (dir / "no/such/folder/x.kmo").c_str()), 0);
  const std::string lines = testing::internal::GetCapturedStdout();
  EXPECT_NE(lines.find("ok, write mode - simply fopen now (0)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("can't write to file: "), std::string::npos) << lines;
  EXPECT_EQ(world->SaveObject(path.c_str(), 99), 0) << "a slot without a mesh writes nothing";
}

TEST_F(ObjectFiles, NamesFoundInAnyLetterCase) {
  BuildObject(*world, 1, kKindStrip, {0, 1, 2, 3});
  ASSERT_EQ(world->SaveObject((dir / "Crate.KMO").c_str(), 1), 1);
  // Lookups ignore letter case for both kmo and KMOA names.
  EXPECT_EQ(world->LoadObject((dir / "crate.kmo").c_str(), 2), 1);
  WriteFile(dir / "Tri.Kmoa", kRedTriangleKmoa);
  EXPECT_EQ(world->LoadObject((dir / "TRI.KMOA").c_str(), 3), 1);
  // Saving over a name in another case replaces that file.
  ASSERT_EQ(world->SaveObject((dir / "crate.kmo").c_str(), 3), 1);
  // Slot 4 gets slot 3's one-triangle KMOA object, with 3 records, and not slot 1's six. This
  // shows the differently cased file was overwritten rather than a second file created.
  EXPECT_EQ(world->LoadObject((dir / "Crate.KMO").c_str(), 4), 1);
  EXPECT_EQ(Mesh(4).groups[0].triangles.Count(), 3);
}

// --- KMOA text files ---

TEST_F(ObjectFiles, KmoaWorkedExample) {
  WriteFile(dir / "red.kmoa", kRedTriangleKmoa);
  KmoaData data;
  ASSERT_EQ(ParseKmoaText(data, (dir / "red.kmoa").c_str()), 1);
  MeshObjectX mesh;
  // Conversion gives one group whose stream holds a fan marker and then the three blue corners.
  ASSERT_EQ(ConvertKmoaToMesh(data, mesh), 1);
  ASSERT_EQ(mesh.groups.Count(), 1);
  const GrowableArray<MeshVertex>& stream = mesh.groups[0].stream;
  ASSERT_EQ(stream.Count(), 4);
  EXPECT_EQ(stream[0].packedColour, kMarkerFan);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(stream[i].packedColour, 0x0000FFu);
  EXPECT_EQ(stream[2].position.x, 1.0f);
  EXPECT_EQ(stream[3].position.y, 1.0f);

  ASSERT_EQ(world->LoadObject((dir / "red.kmoa").c_str(), 1), 1);
  EXPECT_EQ(Positions(Mesh(1).groups[0]), (std::vector<Point>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(Mesh(1).normalsReady, 0) << "a text object's normals are not final";
}

TEST_F(ObjectFiles, KmoaTokensCountsAndVersions) {
  const std::string face = "1\n0 255 0 3 0 0 1 0 2 0\n";
  const std::string frame = "1\n3\n0 0 0\n2 0 0\n0 2 0\n";
  const struct {
    const char* name;
    std::string text;
    int32_t loads;
    // A value of -1 marks a row that must convert to no groups at all.
    int32_t records;  // of group 0's stream, before packing
  } rows[] = {
      {"worked example", kRedTriangleKmoa, 1, 4},
      {"first word in another case", std::string("kmoa 1.0 0 ") + face + frame, 0, 0},
      {"version 1.2", "KMOA 1.2 0 " + face + frame, 0, 0},
      {"comment lines", "# object\nKMOA 1.0\n# pairs\n0 " + face + "# frames\n" + frame, 1, 4},
      {"a # ends a number", "KMOA 1.0 0 " + face + "1 3# three\n0 0 0 2 0 0 0 2 0", 1, 4},
      {"count 3.9 reads 3", "KMOA 1.0 0 1 0 255 0 3.9 0 0 1 0 2 0 " + frame, 1, 4},
      {"count -1 reads none", "KMOA 1.0 -1 " + face + frame, 1, 4},
      {"no frames", "KMOA 1.0 0 " + face + "0", 1, -1},
      {"ends early", "KMOA 1.0 0 " + face + "1 3 0 0 0", 1, 4},
      {"version 1.1 has normals", "KMOA 1.1 0 " + face + "1 3 0 0 0 0 0 1 2 0 0 0 0 1 0 2 0 0 0 1", 1, 4},
      {"vertex index past the frame", "KMOA 1.0 0 1 0 0 0 3 0 0 1 0 3 0 " + frame, 0, 0},
      {"negative vertex index", "KMOA 1.0 0 1 0 0 0 3 0 0 -1 0 2 0 " + frame, 0, 0},
      {"pair index past the pairs", "KMOA 1.0 1 0.5 0.5 1 0 0 0 3 0 0 1 1 2 0 " + frame, 0, 0},
      {"pair indices unused without pairs", "KMOA 1.0 0 1 0 0 0 3 0 7 1 7 2 7 " + frame, 1, 4},
      {"count past the file", "KMOA 1.0 99999 " + face + frame, 0, 0},
      {"count outside int", "KMOA 1.0 0 1e10 " + frame, 0, 0},
      {"infinite count", "KMOA 1.0 0 1 0 0 0 inf " + frame, 0, 0},
      {"nan count", "KMOA 1.0 nan 0 0", 0, 0},
      {"colour outside int", "KMOA 1.0 0 1 3e9 0 0 3 0 0 1 0 2 0 " + frame, 0, 0},
      {"index outside int", "KMOA 1.0 0 1 0 0 0 3 -3e9 0 1 0 2 0 " + frame, 0, 0},
      {"token of 1023 characters", "KMOA 1.0 0" + std::string(1022, '0') + " " + face + frame, 1, 4},
      {"token of 1024 characters", "KMOA 1.0 0" + std::string(1023, '0') + " " + face + frame, 0, 0},
      {"empty", "", 0, 0},
      {"junk", "\x01\x02 KMOA", 0, 0},
  };
  for (const auto& row : rows) {
    WriteFile(dir / "t.kmoa", row.text);
    KmoaData data;
    MeshObjectX mesh;
    const int32_t parsed = ParseKmoaText(data, (dir / "t.kmoa").c_str());
    // Conversion is attempted only after a successful parse.
    const int32_t converted = parsed ? ConvertKmoaToMesh(data, mesh) : 0;
    EXPECT_EQ(converted, row.loads) << row.name;
    if (row.records >= 0 && converted) {
      ASSERT_GE(mesh.groups.Count(), 1) << row.name;
      EXPECT_EQ(mesh.groups[0].stream.Count(), row.records) << row.name;
    }
    if (row.records < 0) {
      EXPECT_EQ(mesh.groups.Count(), 0) << row.name;
    }
    // Every row also goes through LoadKmoFile under the name t.kmo. A failure there prints the
    // read-error lines with that path.
    EXPECT_EQ(LoadText(mesh, row.text), row.loads) << row.name;
    if (!row.loads) {
      EXPECT_EQ(printed, "# read error\n" + (dir / "t.kmo") + "\n") << row.name;
    }
  }
}

TEST_F(ObjectFiles, KmoaFramesFacesAndNormals) {
  // A five-corner face is a fan; two frames give two groups of the same structure; version
  // 1.1 normals become direction indices.
  const std::string text =
      "KMOA 1.1\n5 0 0 1 0 1 1 0 1 0.5 0.5\n"
      "1\n255 255 255 5 0 0 1 1 2 2 3 3 4 4\n"
      "2\n5\n0 0 0 0 0 1\n1 0 0 0 0 1\n2 1 0 0 0 1\n1 2 0 0 0 1\n0 1 0 0 0 1\n"
      "5\n0 0 5 0 0 -1\n1 0 5 0 0 -1\n2 1 5 0 0 -1\n1 2 5 0 0 -1\n0 1 5 0 0 -1\n";
  WriteFile(dir / "fan.kmoa", text);
  ASSERT_EQ(world->LoadObject((dir / "fan.kmoa").c_str(), 1), 1);
  const MeshObjectX& mesh = Mesh(1);
  ASSERT_EQ(mesh.groups.Count(), 2);
  EXPECT_EQ(Positions(mesh.groups[0]),
            (std::vector<Point>{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {0, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 0, 0}, {1, 2, 0}, {0, 1, 0}}));
  EXPECT_EQ(mesh.groups[1].triangles.Count(), 9);
  EXPECT_EQ(mesh.groups[1].triangles[0].position.z, 5.0f);
  // Frame 0's normals of (0,0,1) give index 5, and frame 1's normals of (0,0,-1) give 84.
  EXPECT_EQ(mesh.groups[0].packed[1].normalIndex, 5);
  EXPECT_EQ(mesh.groups[1].packed[1].normalIndex, 84);
  EXPECT_EQ(mesh.uList.Count(), 6) << "pairs of group 0's stream, the marker's included";
  // Triangle record 1 is corner 1 with pair (1,0). Triangle record 2 is corner 2 with pair (1,1),
  // whose v reads back negated as -1.
  EXPECT_EQ(mesh.groups[0].triangles[1].u, 1.0f);
  EXPECT_EQ(mesh.groups[0].triangles[2].v, -1.0f);
  // Each group gets its own display list.
  EXPECT_EQ(mesh.displayLists.Count(), 2);

  // Saved and loaded back, both frames keep their bytes.
  ASSERT_EQ(world->SaveObject((dir / "fan.kmo").c_str(), 1), 1);
  MeshObjectX back;
  ASSERT_EQ(Load(back, dir / "fan.kmo"), 1);
  // The kmo save keeps both frames' packed bytes, palette and u/v lists unchanged.
  ExpectSameLastingForm(mesh, back);
}

}  // namespace
