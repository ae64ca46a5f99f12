// Number, string and record arrays: shapes, growth, bounds checks and list operations.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/number_array.h"
#include "runtime/core/record_array.h"
#include "runtime/core/string_array.h"

namespace {

using ::testing::ExitedWithCode;

struct ShapeRow {
  double s0, s1, s2, s3;
  int capacity;
  bool isInline;
  int dimCount;
  int size[4];
  int strides[3];
};

// Each row gives the four sizes passed to Dim, then the expected capacity, inline flag, dimension
// count, sizes and strides. The expected capacities are the element count plus 8, rounded down to
// a multiple of 8: 10 gives 16 and 16 gives 24. Arrays up to 16 elements are expected to be
// inline, and 24 or more on the heap. Sizes are expected to truncate toward zero (2.9 becomes 2)
// and to clamp negatives to 0.
TEST(NumberArrayTest, DimensioningTable) {
  const ShapeRow rows[] = {
      {10, 0, 0, 0, 16, true, 1, {10, 0, 0, 0}, {10, 0, 0}},
      {7, 0, 0, 0, 8, true, 1, {7, 0, 0, 0}, {7, 0, 0}},
      {15, 0, 0, 0, 16, true, 1, {15, 0, 0, 0}, {15, 0, 0}},
      {16, 0, 0, 0, 24, false, 1, {16, 0, 0, 0}, {16, 0, 0}},
      {3, 4, 0, 0, 16, true, 2, {3, 4, 0, 0}, {3, 12, 0}},
      {0, 0, 0, 0, 8, true, 0, {0, 0, 0, 0}, {0, 0, 0}},
      {0.5, 0, 0, 0, 8, true, 0, {0, 0, 0, 0}, {0, 0, 0}},
      {-3, 2, 0, 0, 8, true, 2, {0, 2, 0, 0}, {0, 0, 0}},
      {2.9, 3.2, 0, 0, 16, true, 2, {2, 3, 0, 0}, {2, 6, 0}},
      {5, 0, 2, 0, 16, true, 3, {5, 0, 2, 0}, {5, 0, 0}},
      {2, 3, 4, 5, 128, false, 4, {2, 3, 4, 5}, {2, 6, 24}},
      {4, 0.5, 0, 0, 8, true, 2, {4, 0, 0, 0}, {4, 0, 0}},
  };
  // Strides are running products of the sizes, so any zero size zeroes every later stride: (5, 0,
  // 2) expects strides 5, 0, 0.
  for (const ShapeRow& row : rows) {
    NumberArray a;
    a.Dim(row.s0, row.s1, row.s2, row.s3);
    SCOPED_TRACE(testing::Message() << row.s0 << ',' << row.s1 << ',' << row.s2 << ',' << row.s3);
    EXPECT_EQ(a.capacity, row.capacity);
    EXPECT_EQ(a.IsInline(), row.isInline);
    EXPECT_EQ(a.dimCount, row.dimCount);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a.size[k], row.size[k]) << k;
    EXPECT_EQ(a.stride1, row.strides[0]);
    EXPECT_EQ(a.stride2, row.strides[1]);
    EXPECT_EQ(a.stride3, row.strides[2]);
    // Every element up to the capacity must read zero, not just the count that Dim asked for.
    for (int i = 0; i < a.capacity; ++i) EXPECT_EQ(a.data[i], 0.0);
  }

  NumberArray grid;
  grid.Dim(3, 4);
  // The first index varies fastest: (2, 3) in a 3 x 4 grid is at 2 + 3 x 3 = 11.
  EXPECT_EQ(grid.ElementAt(2, 3), grid.data + 11);
  // DimSize takes a zero-based dimension index and truncates it, so -0.5 reads dimension 0; an
  // index outside 0 to 3 reads 0.
  EXPECT_EQ(grid.DimSize(1), 4.0);
  EXPECT_EQ(grid.DimSize(-0.5), 3.0);
  EXPECT_EQ(grid.DimSize(4), 0.0);
  EXPECT_EQ(grid.DimSize(-1), 0.0);
}

// Forty elements take a 48-element block. Twenty need only 24, so the block is kept, and all 48
// elements are zeroed, including the old element 39. A hundred elements need 104, so a new block
// is taken.
TEST(NumberArrayTest, DimAgainReusesOrReplaces) {
  NumberArray a;
  a.Dim(40);
  double* block = a.data;
  a(39) = 5.0;
  a.Dim(20);  // smaller: same block, all of it zeroed
  EXPECT_EQ(a.data, block);
  EXPECT_EQ(a.capacity, 48);
  EXPECT_EQ(a.data[39], 0.0);
  a.Dim(100);  // larger: a new block
  EXPECT_EQ(a.capacity, 104);
  a.Dim(0);  // a first size below 1 always replaces the block
  EXPECT_TRUE(a.IsInline());
  EXPECT_EQ(a.capacity, 8);
  a.Dim(10);
  EXPECT_TRUE(a.IsInline());
}

// Copies the first n elements in storage order, for comparing contents as vectors.
std::vector<double> Values(const NumberArray& a, int n) { return std::vector<double>(a.data, a.data + n); }

TEST(NumberArrayTest, RedimKeepsCommonElements) {
  const double four[] = {1, 2, 3, 4};
  NumberArray a;
  a.DimData(4, four);
  a.Redim(6);
  EXPECT_EQ(Values(a, 6), (std::vector<double>{1, 2, 3, 4, 0, 0}));
  a.Redim(2);
  EXPECT_EQ(a.size[0], 2);
  EXPECT_EQ(Values(a, 2), (std::vector<double>{1, 2}));

  NumberArray g;
  g.Dim(3, 3);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) g(i, j) = 10 * i + j + 1;
  // The first stride changes from 3 to 2, so each kept column must move separately. A single block
  // copy would scramble them. Elements with i below 2 and j below 3 survive, and the new columns
  // read zero.
  g.Redim(2, 5);
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 2; ++i) EXPECT_EQ(g(i, j), j < 3 ? 10 * i + j + 1 : 0.0) << i << ',' << j;

  // Redim on an array that was never dimensioned behaves like Dim and yields zeros.
  NumberArray fresh;
  fresh.Redim(2, 2);
  EXPECT_EQ(fresh.size[1], 2);
  EXPECT_EQ(Values(fresh, 4), (std::vector<double>(4, 0.0)));

  // Heap to heap hands the block over; with an inline buffer on either side the
  // elements are copied, into the array's own block when it is large enough.
  NumberArray big;
  big.Dim(30);
  for (int i = 0; i < 30; ++i) big(i) = i;
  big.Redim(50);
  EXPECT_FALSE(big.IsInline());
  EXPECT_EQ(big(29), 29.0);
  EXPECT_EQ(big(49), 0.0);
  // Three elements would fit inline, yet the array keeps its 56-element heap block (50 plus 8,
  // rounded down) and copies the first three values into it. Redim(40) then still fits, so element
  // 2 survives.
  big.Redim(3);
  EXPECT_FALSE(big.IsInline());
  EXPECT_EQ(big.capacity, 56);
  EXPECT_EQ(Values(big, 3), (std::vector<double>{0, 1, 2}));
  big.Redim(40);
  EXPECT_EQ(big(2), 2.0);
}

// Assignment copies sizes and data. Assigning an array that was never dimensioned resets the
// target to size 0 and an 8-element inline capacity.
TEST(NumberArrayTest, AssignCopiesShapeAndElements) {
  NumberArray a;
  a.Dim(5, 2);
  for (int i = 0; i < 10; ++i) a.data[i] = i + 0.5;
  NumberArray b;
  b = a;
  EXPECT_EQ(b.size[0], 5);
  EXPECT_EQ(b.size[1], 2);
  EXPECT_EQ(Values(b, 10), Values(a, 10));
  NumberArray never;
  b.Assign(never);
  EXPECT_EQ(b.size[0], 0);
  EXPECT_EQ(b.capacity, 8);
}

TEST(NumberArrayDeathTest, BadIndexesAndSizesEndTheProgram) {
  // Index 9 is the last valid one of ten, so only the write to index 10 ends the program, with
  // code 9.
  EXPECT_EXIT(
      {
        NumberArray a;
        a.Dim(10);
        a(9) = 1.0;
        a(10) = 1.0;
      },
      ExitedWithCode(9), "");
  // A dimension of size 0 takes index 0 only: (0, 1, 1) would reach past the block.
  EXPECT_EXIT(
      {
        NumberArray a;
        a.Dim(5, 0, 2);
        a(4, 0, 1) = 1.0;
        a(0, 1, 1) = 1.0;
      },
      ExitedWithCode(9), "");
  // 65536 x 32768 elements wrap an int count; the array is refused with error 7.
  EXPECT_EXIT(
      {
        NumberArray a;
        a.Dim(65536, 32768);
      },
      ExitedWithCode(7), "");
}

// String arrays here get capacities in steps of 64 texts: 8 gives 64 and 70 gives 128. Fresh
// elements have no buffer.
TEST(StringArrayTest, DimensioningAndReuse) {
  StringArray s;
  s.Dim(8);
  EXPECT_EQ(s.capacity, 64);
  EXPECT_EQ(s.dimCount, 1);
  EXPECT_EQ(s.size[0], 8);
  EXPECT_EQ(s(3).Length(), 0);
  EXPECT_EQ(s(3).Capacity(), 0u);

  s.Dim(70);
  EXPECT_EQ(s.capacity, 128);
  BasicString* block = s.elements;
  s(0).AssignCString("abc");
  const char* buffer = s(0).Data();
  s.Dim(10);  // same block; the first 64 texts are emptied in place
  EXPECT_EQ(s.elements, block);
  EXPECT_EQ(s(0).Length(), 0);
  EXPECT_EQ(s(0).Data(), buffer);
  // Element 5 was never assigned, yet after the in-place emptying it holds a 512-byte buffer, the
  // same capacity that AssignCString("") gives.
  EXPECT_EQ(s(5).Capacity(), 512u);
  s.Dim(0);  // replaced by 64 fresh texts
  EXPECT_EQ(s.capacity, 64);
  EXPECT_EQ(s.elements[0].Capacity(), 0u);

  StringArray g;
  g.Dim(2, 3);
  g(1, 2).AssignCString("corner");
  // In a 2 x 3 array, (1, 2) is at 1 + 2 x 2 = 5.
  EXPECT_EQ(g.elements + 5, &g(1, 2));
}

TEST(StringArrayDeathTest, IndexPastTheSizeEndsTheProgram) {
  EXPECT_EXIT(
      {
        StringArray s;
        s.Dim(8);
        s(8).AssignCString("x");
      },
      ExitedWithCode(9), "");
}

// Nine doubles, so a misplaced move shows up in the record's first or last field.
struct Particle {
  double x, y, dx, dy, life, size, colour, kind, spin;
};

// Setting spin to -x lets a check of both ends of a record catch partial copies.
Particle Make(double x) {
  Particle p{};
  p.x = x;
  p.spin = -x;
  return p;
}

std::vector<double> Xs(const RecordArray<Particle>& a) {
  std::vector<double> xs;
  for (int i = 0; i < a.size[0]; ++i) xs.push_back(a(i).x);
  return xs;
}

// Remove shifts the later records down by one. Sixty-four pushes are expected to give capacity
// 128, and removing them all to give 64, the same capacity that Dim(0) gives.
TEST(RecordArrayTest, PushRemoveAndGrowth) {
  RecordArray<Particle> a;
  a.Push(Make(1));
  a.Push(Make(2));
  a.Push(Make(3));
  EXPECT_EQ(a.size[0], 3);
  EXPECT_EQ(a.dimCount, 1);
  EXPECT_EQ(Xs(a), (std::vector<double>{1, 2, 3}));
  a.Remove(1);
  EXPECT_EQ(Xs(a), (std::vector<double>{1, 3}));
  EXPECT_EQ(a(1).spin, -3.0);

  RecordArray<Particle> many;
  for (int i = 0; i < 64; ++i) many.Push(Make(i));
  EXPECT_EQ(many.capacity, 128);
  for (int i = 0; i < 64; ++i) many.Remove(0);
  EXPECT_EQ(many.size[0], 0);
  EXPECT_EQ(many.capacity, 64);

  RecordArray<Particle> empty;
  empty.Dim(0);
  EXPECT_EQ(empty.capacity, 64);
  EXPECT_EQ(empty.size[0], 0);
}

// Within the same capacity a list keeps its block; what a resize uncovers reads as zero all
// the same, also where an earlier, larger Dim left records behind the capacity it kept.
TEST(RecordArrayTest, ListResizedInPlaceUncoversZeros) {
  RecordArray<Particle> a;
  a.Push(Make(1));
  const Particle* block = a.elements;
  a.Push(Make(2));
  a.Push(Make(3));
  EXPECT_EQ(a.elements, block);
  // Removing the last record and then growing back to three must not bring back Make(3); the
  // uncovered slot reads all zeros.
  a.Remove(2);
  a.Redim(3);
  EXPECT_EQ(a.elements, block);
  EXPECT_EQ(Xs(a), (std::vector<double>{1, 2, 0}));
  EXPECT_EQ(a(2).spin, 0.0);
  // Emptied and filled again it keeps the block too, and what comes back reads as zero.
  for (int i = 0; i < 3; ++i) a.Remove(0);
  EXPECT_EQ(a.size[0], 0);
  // An empty list is expected to report no dimensions but still keep its block.
  EXPECT_EQ(a.dimCount, 0);
  EXPECT_EQ(a.elements, block);
  a.Redim(2);
  a.Push(Make(4));
  EXPECT_EQ(a.elements, block);
  EXPECT_EQ(Xs(a), (std::vector<double>{0, 0, 4}));
  EXPECT_EQ(a(0).spin, 0.0);

  RecordArray<Particle> big;
  big.Dim(200);
  for (int i = 0; i < 200; ++i) big(i) = Make(i + 1);
  // Dim(10) keeps the 256-record block but leaves the earlier records behind the new size in
  // place.
  big.Dim(10);
  EXPECT_EQ(big.capacity, 256);
  big(3) = Make(7);
  big.Redim(193);
  EXPECT_EQ(big.size[0], 193);
  EXPECT_EQ(big(3).x, 7.0);
  // This slot held Make(101) before Dim(10); Redim must clear it when it uncovers it.
  EXPECT_EQ(big(100).x, 0.0);
  EXPECT_EQ(big(192).spin, 0.0);
}

TEST(RecordArrayTest, RedimAndTwoDimensionalMoves) {
  RecordArray<Particle> a;
  a.Dim(3, 2);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) a(i, j) = Make(10 * i + j + 1);
  // The first stride grows from 3 to 5, so column 1 must move up by two records, with zeros
  // filling indexes 3 and 4.
  a.Redim(5, 2);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a(i, j).x, i < 3 ? 10 * i + j + 1 : 0.0) << i << ',' << j;
  EXPECT_EQ(a(4, 1).spin, 0.0);

  // Removing a row of a 2-D array moves every column of the later rows.
  a.Remove(0);
  EXPECT_EQ(a.size[0], 4);
  EXPECT_EQ(a(0, 0).x, 11.0);
  EXPECT_EQ(a(1, 1).x, 22.0);

  int calls = 0;
  // The callback runs once per column (size[1] is 2) and copies index 0 into index 3. After the
  // removal, a(0, 1) is Make(12).
  a.MoveElement(3, 0, [&](Particle* to, const Particle* from) {
    *to = *from;
    ++calls;
  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(a(3, 1).x, 12.0);
}

// Both faults exit with code 8: Push on a two-dimensional array, and Remove(1) on a list that has
// only one record left.
TEST(RecordArrayDeathTest, WrongPushOrRemoveEndsWithError8) {
  EXPECT_EXIT(
      {
        RecordArray<Particle> a;
        a.Dim(4, 2);
        a.Push(Make(1));
      },
      ExitedWithCode(8), "");
  EXPECT_EXIT(
      {
        RecordArray<Particle> a;
        a.Push(Make(1));
        a.Push(Make(2));
        a.Remove(1);
        a.Remove(1);
      },
      ExitedWithCode(8), "");
}

}  // namespace
