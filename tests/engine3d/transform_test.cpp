// The transform stack, camera and projection: composition against double-precision products,
// the rotation rules, the stack's limits and the projection's stored values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine3d/commands3d.h"
#include "gl/sgl.h"
#include "gl/sgl_state.h"
#include "tests/engine3d/engine3d_fixtures.h"

namespace {

// Column-major 4x4 in double, the reference of the float composition.
struct D4 {
  // The default is the identity, column-major: row r, column c lives at index 4 * c + r, so a
  // translation sits in elements 12 to 14.
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // Column c of the result is this matrix applied to column c of b. For column vectors, a * b
  // therefore applies b first.
  D4 operator*(const D4& b) const {
    D4 out;
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) {
        double sum = 0;
        for (int k = 0; k < 4; ++k) sum += m[4 * k + r] * b.m[4 * c + k];
        out.m[4 * c + r] = sum;
      }
    return out;
  }
  // Widens each float element to double so that comparisons measure only the float pipeline's
  // error.
  static D4 Of(const Matrix4x4& f) {
    D4 out;
    for (int i = 0; i < 16; ++i) out.m[i] = f.m[i];
    return out;
  }
  static D4 Translation(double x, double y, double z) {
    D4 t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
  }
  static D4 Scaling(double x, double y, double z) {
    D4 d;
    d.m[0] = x;
    d.m[5] = y;
    d.m[10] = z;
    return d;
  }
  // Rodrigues' rotation about the normalised axis; the identity for a degenerate axis.
  static D4 Rotation(double degrees, double x, double y, double z) {
    D4 r;
    const double l = std::sqrt(x * x + y * y + z * z);
    // An axis no longer than 0.0001 gives the identity. Otherwise the axis is normalised before
    // the sine and cosine are taken.
    if (l <= 0.0001) return r;
    x /= l, y /= l, z /= l;
    const double a = degrees * M_PI / 180.0, s = std::sin(a), c = std::cos(a), t = 1 - c;
    const double rows[3][3] = {{c + x * x * t, x * y * t - z * s, x * z * t + y * s},
                               {x * y * t + z * s, c + y * y * t, y * z * t - x * s},
                               {x * z * t - y * s, y * z * t + x * s, c + z * z * t}};
    // The rows are written in row-major order and stored transposed into the column-major array.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) r.m[4 * col + row] = rows[row][col];
    return r;
  }
};

::testing::AssertionResult Near(const Matrix4x4& actual, const D4& expected, double tolerance) {
  // The tolerance scales with the largest expected element, never less than 1. With a largest
  // value of 50 and a tolerance of 2e-4, for example, each element may be off by 0.01. The negated
  // <= also fails any NaN.
  double largest = 1.0;
  for (double v : expected.m) largest = std::max(largest, std::fabs(v));
  for (int i = 0; i < 16; ++i)
    if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance * largest))
      return ::testing::AssertionFailure() << "element " << i << ": " << actual.m[i] << " against " << expected.m[i];
  return ::testing::AssertionSuccess();
}

// The float pipeline's answer for a rotation, through a fresh level.
Matrix4x4 Rotated(float angle, float x, float y, float z) {
  // A fresh level has empty queues, so the matrix holds only this one rotation.
  TransformLevel level;
  level.QueueRotation(angle, x, y, z);
  level.Compose();
  return level.matrix;
}

// A level's queues as the double reference keeps them.
struct ModelLevel {
  // base is the parent's composed matrix taken when the level was opened or last restarted. The
  // vectors hold queued arrays and rotations in call order.
  D4 base;
  std::vector<D4> matrices;
  std::vector<D4> rotations;
  double offset[3] = {0, 0, 0};
  double scale[3] = {1, 1, 1};

  // The product is base, then the matrices, then the translation, then the rotations from last to
  // first, then the scale. Applied to a vertex, this means scale first, then the first queued
  // rotation, and so on up to base.
  D4 Composed() const {
    D4 out = base;
    for (const D4& s : matrices) out = out * s;
    out = out * D4::Translation(offset[0], offset[1], offset[2]);
    for (auto r = rotations.rbegin(); r != rotations.rend(); ++r) out = out * *r;
    return out * D4::Scaling(scale[0], scale[1], scale[2]);
  }
};

class Transforms : public WorldTest {
 protected:
  // The GL stack is reset to one identity and the camera is placed at the origin looking down -z,
  // so each test starts from the same top matrix and level 0.
  void SetUp() override {
    WorldTest::SetUp();
    gSglState.stackIndex = 0;
    SglLoadIdentity();
    world->SetCamera(0, 0, 0, 0, 0, -1);
  }
  TransformLevel& Level() { return world->CurrentLevel(); }
  // Forces composition of the current level and returns the result.
  Matrix4x4 Composed() {
    world->ComposeTransforms();
    return Level().matrix;
  }
};

TEST_F(Transforms, RandomQueuesComposeAsDoubleProducts) {
  // A fixed seed makes the same 200 programs of 40 steps run every time.
  std::mt19937 random(18);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int program = 0; program < 200; ++program) {
    world->SetCamera(0, 0, 0, 0, 0, -1);
    std::vector<ModelLevel> model(1);
    for (int step = 0; step < 40; ++step) {
      ModelLevel& top = model.back();
      // Move and scale restart the top level on this matrix: the composed level below, or the
      // identity at level 0.
      const D4 parent = model.size() > 1 ? model[model.size() - 2].Composed() : D4();
      switch (random() % 8) {
        case 0: {  // move: restarts on the parent, keeps the scale
          const double v[3] = {10 * unit(random), 10 * unit(random), 10 * unit(random)};
          Move3D(v[0], v[1], v[2]);
          top.base = parent;
          top.matrices.clear();
          top.rotations.clear();
          // The offsets are rounded to float as the world stores them, so any mismatch comes only
          // from composing.
          for (int k = 0; k < 3; ++k) top.offset[k] = static_cast<float>(v[k]);
          break;
        }
        case 1: {  // scale: restarts on the parent, keeps the offset
          const double v[3] = {1.5 + unit(random), 1.5 + unit(random), 1.5 + unit(random)};
          Scale3D(v[0], v[1], v[2]);
          top.base = parent;
          top.matrices.clear();
          top.rotations.clear();
          for (int k = 0; k < 3; ++k) top.scale[k] = static_cast<float>(v[k]);
          break;
        }
        case 2:
        case 3: {  // rotations, some about a coordinate axis
          const float angle = static_cast<float>(180 * unit(random));
          float axis[3] = {static_cast<float>(unit(random)), static_cast<float>(unit(random)),
                           static_cast<float>(unit(random))};
          // One draw in three zeroes one or two coordinates (the two picks may land on the same
          // one). This produces rotations about a coordinate axis or a plane-aligned axis.
          if (random() % 3 == 0) axis[random() % 3] = 0, axis[random() % 3] = 0;
          Rotate3D(angle, axis[0], axis[1], axis[2]);
          // The world keeps at most 16 rotations a level, as QueueOrderAndLazyComposition checks,
          // so the model stops recording at 16.
          if (top.rotations.size() < 16) top.rotations.push_back(D4::Rotation(angle, axis[0], axis[1], axis[2]));
          break;
        }
        case 4: {  // a queued matrix: a shear near the identity with a move
          NumberArray array;
          array.Dim(16);
          D4 s;
          for (int i = 0; i < 15; ++i) {
            // Diagonal elements fall within 1 ± 0.3 and other elements within ±0.3. Elements 12 to
            // 14 are then replaced by a move of up to ±5.
            const float v = static_cast<float>(i % 4 == i / 4 ? 1 + 0.3 * unit(random) : 0.3 * unit(random));
            const float w = i >= 12 ? static_cast<float>(5 * unit(random)) : v;
            if (i % 4 == 3) continue;  // the bottom row stays (0, 0, 0, 1)
            array(i) = w;
            s.m[i] = w;
          }
          // The loop stops before element 15, which is set here. In s, element 15 keeps the
          // identity's 1.
          array(15) = 1;
          SetMatrixFromArray3D(array);
          // This mirrors the world's limit of 16 queued matrices, which MatrixArrays checks.
          if (top.matrices.size() < 16) top.matrices.push_back(s);
          break;
        }
        case 5:  // a draw or a collision query composes the level in between
          // There is no model counterpart, because composing in between must not change the final
          // result. Queueing after a composition must not reapply the old queue either.
          world->ComposeTransforms();
          break;
        case 6:
          // The world has 16 levels, 0 to 15, and ignores a push at the last one.
          if (model.size() < 16) {
            PushMatrix3D();
            ModelLevel opened;
            // The new level starts from everything composed below it.
            opened.base = top.Composed();
            model.push_back(opened);
          }
          break;
        case 7:
          PopMatrix3D();
          // A pop at level 0 empties that level rather than leaving it unchanged.
          if (model.size() > 1)
            model.pop_back();
          else
            model[0] = ModelLevel();
          break;
      }
      ASSERT_EQ(world->currentLevel, static_cast<int>(model.size()) - 1);
      // Every step compares the composed top with the model, within a relative 2e-4.
      ASSERT_TRUE(Near(Composed(), model.back().Composed(), 2e-4)) << "program " << program << " step " << step;
    }
  }
}

TEST_F(Transforms, RotationAxisRules) {
  const D4 identity;
  // An all-zero axis and one of length about 7e-5 both give exactly the identity, since the
  // tolerance is 0.
  EXPECT_TRUE(Near(Rotated(90, 0, 0, 0), identity, 0)) << "no axis: skipped";
  EXPECT_TRUE(Near(Rotated(90, 0.00005f, 0.00005f, 0), identity, 0)) << "an axis too short: skipped";
  const struct {
    float a[4], b[4];
  } same[] = {
      {{90, 0, 5, 0}, {90, 0, 1, 0}},          // a coordinate axis's length does not matter
      {{90, 0, -1, 0}, {-90, 0, 1, 0}},        // its sign turns the other way
      {{30, 0, 0, -2}, {-30, 0, 0, 1}},
      {{90, 0.00001f, 0, 0}, {90, 1, 0, 0}},   // however short, one coordinate axis turns
  };
  // memcmp demands the same bits. A single-coordinate axis gives the same matrix whatever its
  // length, and a negative sign turns the angle the other way.
  for (const auto& row : same) {
    const Matrix4x4 a = Rotated(row.a[0], row.a[1], row.a[2], row.a[3]);
    EXPECT_EQ(std::memcmp(a.m, Rotated(row.b[0], row.b[1], row.b[2], row.b[3]).m, sizeof a.m), 0) << row.a[0];
  }
  // The coordinate turns agree with the general formula: +90 about x takes y to z.
  for (int axis = 0; axis < 3; ++axis) {
    const float v[3] = {axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
    EXPECT_TRUE(Near(Rotated(37, v[0], v[1], v[2]), D4::Rotation(37, v[0], v[1], v[2]), 1e-6)) << axis;
  }
  // Turning (0, 1, 0) by +90 degrees about x should land on z = 1.
  float p[3] = {0, 1, 0};
  Rotated(90, 1, 0, 0).TransformPoint(p);
  EXPECT_NEAR(p[2], 1.0f, 1e-6f);
}

TEST_F(Transforms, RigidInverseAndPointTransform) {
  // A move plus rotations keeps the matrix rigid, which is what InvertRigid is given here.
  Move3D(3, -2, 5);
  Rotate3D(40, 1, 2, 3);
  Rotate3D(-75, 0, 1, 0);
  const Matrix4x4 placed = Composed();
  Matrix4x4 inverse = placed;
  inverse.InvertRigid();
  EXPECT_EQ(std::memcmp(inverse.m, gScratchMatrix3D.m, sizeof inverse.m), 0) << "formed in the shared scratch";
  Matrix4x4 product = placed;
  product.MultiplyBy(inverse);
  EXPECT_TRUE(Near(product, D4(), 1e-6));
  float p[3] = {1, 2, 3};
  placed.TransformPoint(p);
  EXPECT_EQ(std::memcmp(p, gScratchPoint3D, sizeof p), 0);
  inverse.TransformPoint(p);
  EXPECT_NEAR(p[0], 1.0f, 1e-5f);
  EXPECT_NEAR(p[1], 2.0f, 1e-5f);
  EXPECT_NEAR(p[2], 3.0f, 1e-5f);
}

TEST_F(Transforms, QueueOrderAndLazyComposition) {
  Move3D(1, 2, 3);
  Rotate3D(90, 0, 0, 1);  // A: applied first to the vertices
  Rotate3D(90, 1, 0, 0);  // B
  // The expected product is T * B * A: the rotation queued first is applied first to the vertices.
  const D4 expected = D4::Translation(1, 2, 3) * D4::Rotation(90, 1, 0, 0) * D4::Rotation(90, 0, 0, 1);
  EXPECT_TRUE(Near(Composed(), expected, 1e-6));
  const Matrix4x4 once = Level().matrix;
  world->ComposeTransforms();
  // A second ComposeTransforms on a composed level must leave the matrix bit for bit unchanged.
  EXPECT_EQ(std::memcmp(once.m, Level().matrix.m, sizeof once.m), 0) << "a composed level is not composed again";

  // A rotation queued after the level was composed does not apply the queue a second time.
  Rotate3D(30, 0, 1, 0);
  // The new rotation lands between the translation and the earlier rotations, so it is applied
  // last to the vertices.
  EXPECT_TRUE(Near(Composed(), D4::Translation(1, 2, 3) * D4::Rotation(30, 0, 1, 0) * D4::Rotation(90, 1, 0, 0) *
                                   D4::Rotation(90, 0, 0, 1),
                   1e-6));

  // Rotations past 16 are ignored but still uncompose the level.
  for (int i = 0; i < 20; ++i) Rotate3D(1, 0, 1, 0);
  // 3 queued plus 20 more calls still stop at 16 rotations. Each extra call still clears composed.
  EXPECT_EQ(Level().rotationCount, 16);
  EXPECT_EQ(Level().composed, 0);
}

TEST_F(Transforms, StackLevels) {
  Move3D(1, 0, 0);
  PushMatrix3D();
  Move3D(0, 2, 0);
  // A move restarts a level on its parent, so (0, 2, 0) over level 0's (1, 0, 0) composes to (1,
  // 2, 0).
  EXPECT_TRUE(Near(Composed(), D4::Translation(1, 2, 0), 0)) << "a level moves on top of its parent";
  PushMatrix3D();
  PushMatrix3D();
  ASSERT_EQ(world->currentLevel, 3);
  PopMatrix3D();
  EXPECT_EQ(world->currentLevel, 2);
  EXPECT_TRUE(Near(Level().matrix, D4::Translation(1, 2, 0), 0)) << "the level left behind keeps its matrix";

  // Sixteen levels: a push at the last is ignored, and nothing is written past it.
  for (int i = 0; i < 20; ++i) PushMatrix3D();
  // From level 2, twenty pushes stop at 15. Each pushed level inherits the composed matrix, so the
  // top still gives (1, 2, 0).
  EXPECT_EQ(world->currentLevel, 15);
  EXPECT_TRUE(Near(Composed(), D4::Translation(1, 2, 0), 0));
  for (int i = 0; i < 20; ++i) PopMatrix3D();
  EXPECT_EQ(world->currentLevel, 0);
  EXPECT_TRUE(Near(Composed(), D4(), 0)) << "a pop at level 0 resets it";
  EXPECT_EQ(Level().offset[0], 0.0f);

  // Moves restart the level, keeping the scale; scales keep the offset.
  Scale3D(2, 2, 2);
  Rotate3D(90, 0, 1, 0);
  Move3D(0, 0, 5);
  EXPECT_EQ(Level().rotationCount, 0);
  EXPECT_TRUE(Near(Composed(), D4::Translation(0, 0, 5) * D4::Scaling(2, 2, 2), 0));
  Scale3D(3, 1, 1);
  EXPECT_TRUE(Near(Composed(), D4::Translation(0, 0, 5) * D4::Scaling(3, 1, 1), 0));
}

TEST_F(Transforms, MatrixArrays) {
  NumberArray array;
  // Column-major, with the move in elements 12 to 14, so one array gives a translation by (5, 6,
  // 7).
  const double moveBy567[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  array.DimData(16, moveBy567);
  SetMatrixFromArray3D(array);
  EXPECT_TRUE(Near(Composed(), D4::Translation(5, 6, 7), 0));

  NumberArray square, short15;
  square.Dim(4, 4);
  short15.DimData(15, moveBy567);
  SetMatrixFromArray3D(square);
  SetMatrixFromArray3D(short15);
  EXPECT_EQ(Level().matrixCount, 1) << "only a one-dimensional array of 16 is a matrix";
  // Twenty more valid arrays on top of the first one stop at the limit of 16.
  for (int i = 0; i < 20; ++i) SetMatrixFromArray3D(array);
  EXPECT_EQ(Level().matrixCount, 16);

  const struct {
    double value;
    uint8_t byte;
  } bytes[] = {{0, 0}, {0.5, 127}, {1, 255}, {2, 254}, {-1, 0}, {1e300, 255}, {NAN, 0}};
  for (const auto& row : bytes) EXPECT_EQ(ByteOfNumber3D(row.value), row.byte) << row.value;
  SetByteTableFromArray3D(array);  // accepted; the world does nothing with it
  NumberArray empty;
  // EXPECT_EXIT runs the call in a child process, which must exit with code 9 when the array is
  // empty.
  EXPECT_EXIT(SetByteTableFromArray3D(empty), testing::ExitedWithCode(9), "");
}

TEST_F(Transforms, CameraReplacesTheTopMatrixAndResetsTheStack) {
  Move3D(4, 0, 0);
  PushMatrix3D();
  // The camera is set after a move and a push. It resets the level stack, and repeating it with
  // the same eye must leave the same GL top, not a product of the two.
  world->SetCamera(1, 2, 3, 0, 0, 0);
  Fixed16 first[16];
  std::memcpy(first, gSglState.Top(), sizeof first);
  world->SetCamera(1, 2, 3, 0, 0, 0);
  EXPECT_EQ(std::memcmp(first, gSglState.Top(), sizeof first), 0) << "two cameras in one frame do not combine";
  EXPECT_EQ(world->currentLevel, 0);
  EXPECT_TRUE(Near(Composed(), D4(), 0));
  EXPECT_EQ(world->eye.z, 3.0f);

  // ApplyTransforms multiplies the top by the level's matrix.
  Move3D(0, 0, -2);
  // The GL top is reset to the identity so that entry 11 holds only the level's z move, -2 in
  // fixed point.
  gSglState.stackIndex = 0;
  SglLoadIdentity();
  world->ApplyTransforms();
  EXPECT_EQ(gSglState.Top()[11], -2 * kFixedOne);
}

TEST_F(Transforms, ProjectionStoresItsValuesAndResetsTheDrawingState) {
  const struct {
    float angle;
    double tangent;
  } rows[] = {{60, std::tan(65 * M_PI / 180)}, {85, std::tan(89 * M_PI / 180)}, {100, std::tan(89 * M_PI / 180)}};
  for (const auto& row : rows) {
    // Each row first disturbs the up vector, worldFlag, paramA, the level stack and the depth
    // test. This proves that SetProjection resets every one of them.
    world->SetUpVector(1, 0, 0);
    world->worldFlag = 1;
    world->paramA = 3;
    Move3D(1, 1, 1);
    PushMatrix3D();
    SglSetDepthTest(0);
    world->SetProjection(1, 100, row.angle);
    EXPECT_NEAR(world->viewTangent, row.tangent, row.tangent * 1e-5) << row.angle;
    EXPECT_EQ(world->up.x, 0.0f);
    EXPECT_EQ(world->up.y, 1.0f);
    EXPECT_EQ(world->nearPlane, 1.0f);
    EXPECT_EQ(world->farPlane, 100.0f);
    EXPECT_EQ(world->worldFlag, 0);
    EXPECT_EQ(world->paramA, 0.0f);
    EXPECT_EQ(world->cullMode, 0);
    EXPECT_EQ(gSglState.depthTest, 1);
    EXPECT_EQ(world->currentLevel, 0);
    EXPECT_TRUE(Near(Composed(), D4(), 0));
  }
}

}  // namespace
