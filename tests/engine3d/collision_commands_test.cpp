// The collision commands as a program calls them: the queries under the current level, the
// same answers with the debug flag, numbers out of range answering 0.
#include "engine3d/commands3d.h"

#include <cmath>

#include "runtime/core/error_location.h"
#include "tests/engine3d/engine3d_fixtures.h"

namespace {

class CollisionCommands : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // A 2 x 2 square in the z = 0 plane.
    StartObject3D(3);
    AddVertex3D(-1, -1, 0, 0, 0, 0xFFFFFF);
    AddVertex3D(1, -1, 0, 1, 0, 0xFFFFFF);
    AddVertex3D(-1, 1, 0, 0, 1, 0xFFFFFF);
    AddVertex3D(1, 1, 0, 1, 1, 0xFFFFFF);
    EndObject3D();
    world->SetCamera(0, 0, 10, 0, 0, 0);
  }
  void TearDown() override {
    gDebugMode = 0;
    WorldTest::TearDown();
  }
};

TEST_F(CollisionCommands, QueriesUnderTheCurrentLevel) {
  for (int debug : {0, 1}) {
    gDebugMode = debug;
    Move3D(0, 0, 0);
    EXPECT_NEAR(CollideRay3D(3, 0, 0.5, 0.5, 5, 0, 0, -3), 5.0, 1e-4) << "the distance along the unit direction";
    EXPECT_NEAR(CollideRay3D(3, 0, 0.5, 0.5, -1, 0, 0, -1), -1.0, 1e-4) << "only a hit behind the start";
    EXPECT_EQ(CollideRay3D(3, 0, 5, 5, 5, 0, 0, -1), 0.0);
    EXPECT_EQ(CollideSphere3D(3, 0, 0.5, 0.2, 0.2, 0.3), 1.0);
    EXPECT_EQ(CollideSphere3D(3, 0, 0.5, 0.2, 0.2, 0.6), 0.0);
    EXPECT_EQ(CollideBox3D(3, 0, 0, 0, 0, 4, 2), 1.0);
    EXPECT_EQ(CollideBox3D(3, 0, 0, 0, 3, 4, 2), 0.0);
    EXPECT_EQ(CollideBox3D(3, 0, 0, 0, 1.5, 4, 2), 1.0) << "the box reaches 2 along z";

    // The object stands where the level puts it: moved by 1 towards the ray's start.
    Move3D(0, 0, 1);
    EXPECT_NEAR(CollideRay3D(3, 0, 0.5, 0.5, 5, 0, 0, -1), 4.0, 1e-4);
    EXPECT_EQ(CollideSphere3D(3, 0, 0.5, 0.2, 0.2, 1.3), 1.0);
    PushMatrix3D();
    Rotate3D(90, 0, 1, 0);  // the square now stands in the x = 0 plane, one unit forward
    EXPECT_NEAR(CollideRay3D(3, 0, 5, 0.5, 1.5, -1, 0, 0), 5.0, 1e-4);
    PopMatrix3D();
  }
}

TEST_F(CollisionCommands, NumbersOutOfRangeAnswerZero) {
  const double bad[][2] = {{-1, 0}, {4096, 0}, {1e12, 0}, {NAN, 0}, {3, 1}, {3, -1}, {3, 1e12}, {4, 0}};
  for (const auto& row : bad) {
    EXPECT_EQ(CollideRay3D(row[0], row[1], 0.5, 0.5, 5, 0, 0, -1), 0.0) << row[0] << " " << row[1];
    EXPECT_EQ(CollideSphere3D(row[0], row[1], 10, 0, 0, 0), 0.0) << row[0] << " " << row[1];
    EXPECT_EQ(CollideBox3D(row[0], row[1], 0, 0, 0, 4, 2), 0.0) << row[0] << " " << row[1];
  }
}

}  // namespace
