// RecordArray: an array of plain records (the program's TYPE values) with the number
// arrays' shape and checks; a one-dimensional record array also works as a list.
//
// Records are plain data: created as zero bytes and copied whole. The block holds a
// multiple of 64 records. A push onto an array with a second dimension, or a remove
// outside the records, ends the program with error 8.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "runtime/core/array_shape.h"
#include "runtime/core/program_end.h"

template <typename Record>
class RecordArray {
  static_assert(std::is_trivially_copyable_v<Record>, "records are copied byte for byte");

 public:
  static constexpr int32_t kCapacityStep = 64;

  constexpr RecordArray() = default;
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;
  ~RecordArray() {
    std::free(elements);
    elements = nullptr;
  }

  void Dim(double size0, double size1 = 0.0, double size2 = 0.0, double size3 = 0.0) {
    const array_shape::DimPlan plan = array_shape::PlanDim(size0, size1, size2, size3, kCapacityStep);
    if (plan.reset || plan.capacity > capacity) {
      capacity = plan.capacity;
      std::free(elements);
      elements = static_cast<Record*>(std::calloc(static_cast<size_t>(plan.capacity), sizeof(Record)));
    } else {
      std::memset(static_cast<void*>(elements), 0, sizeof(Record) * static_cast<size_t>(plan.capacity));
    }
    if (elements == nullptr) FailWithError(kErrorArgument);
    array_shape::ApplyPlan(*this, plan);
  }

  // Re-dimensions keeping the records whose indexes lie inside both sizes.
  void Redim(double size0, double size1 = 0.0, double size2 = 0.0, double size3 = 0.0) {
    RecordArray fresh;
    fresh.Dim(size0, size1, size2, size3);
    array_shape::ForEachKept(*this, size0, size1, size2, size3,
                             [&](int i, int j, int k, int l) { *fresh.ElementAt(i, j, k, l) = *ElementAt(i, j, k, l); });
    std::swap(elements, fresh.elements);
    capacity = fresh.capacity;
    stride1 = fresh.stride1;
    stride2 = fresh.stride2;
    stride3 = fresh.stride3;
    for (int k = 0; k < 4; ++k) size[k] = fresh.size[k];
    dimCount = fresh.dimCount;
  }

  // Appends a copy of record to a one-dimensional array.
  void Push(const Record& record) {
    if (size[1] != 0) FailWithError(kErrorRecordArray);
    Redim(static_cast<double>(size[0]) + 1.0, 0.0, 0.0, 0.0);
    *ElementAt(size[0] - 1) = record;
  }

  // assign(destination, source) for every element (source, i, j, k) to
  // (destination, i, j, k).
  template <typename Assign>
  void MoveElement(int destination, int source, Assign assign) {
    if (size[1] == 0) {
      assign(ElementAt(destination), ElementAt(source));
      return;
    }
    for (int i = 0; i < size[1]; ++i) {
      for (int j = 0; j < (size[2] != 0 ? size[2] : 1); ++j) {
        for (int k = 0; k < (size[3] != 0 ? size[3] : 1); ++k) {
          assign(ElementAt(destination, i, j, k), ElementAt(source, i, j, k));
        }
      }
    }
  }

  // Removes the record at index; the later ones move down and the first size shrinks.
  void Remove(int index) {
    if (index < 0 || index >= size[0]) FailWithError(kErrorRecordArray);
    for (int i = index; i < size[0] - 1; ++i) {
      MoveElement(i, i + 1, [](Record* to, const Record* from) { *to = *from; });
    }
    Redim(static_cast<double>(size[0]) - 1.0, size[1], size[2], size[3]);
  }

  Record* ElementAt(int a, int b = 0, int c = 0, int d = 0) {
    return elements + array_shape::Offset(*this, elements, a, b, c, d);
  }
  const Record* ElementAt(int a, int b = 0, int c = 0, int d = 0) const {
    return elements + array_shape::Offset(*this, elements, a, b, c, d);
  }
  Record& operator()(int a, int b = 0, int c = 0, int d = 0) { return *ElementAt(a, b, c, d); }
  const Record& operator()(int a, int b = 0, int c = 0, int d = 0) const { return *ElementAt(a, b, c, d); }

  double DimSize(double k) const { return array_shape::DimSize(*this, k); }

  Record* elements = nullptr;
  int32_t stride1 = 0;
  int32_t stride2 = 0;
  int32_t stride3 = 0;
  int32_t size[4] = {};
  int32_t dimCount = 0;
  int32_t capacity = 0;
};
