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
#include "runtime/core/error_location.h"

template <typename Record>
class RecordArray : public array_shape::BlockArray<Record> {
  static_assert(std::is_trivially_copyable_v<Record>, "records are copied byte for byte");

 public:
  using array_shape::BlockArray<Record>::elements;
  using array_shape::BlockArray<Record>::size;
  using array_shape::BlockArray<Record>::capacity;
  using array_shape::BlockArray<Record>::ElementAt;
  using array_shape::BlockArray<Record>::dimCount;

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
    if (ResizeListInPlace(size0, size1, size2, size3)) return;
    RecordArray fresh;
    fresh.Dim(size0, size1, size2, size3);
    array_shape::ForEachKept(*this, size0, size1, size2, size3,
                             [&](int i, int j, int k, int l) { *fresh.ElementAt(i, j, k, l) = *ElementAt(i, j, k, l); });
    std::swap(elements, fresh.elements);
    capacity = fresh.capacity;
    array_shape::CopyShape(*this, fresh);
  }

  // A list whose capacity stays the same keeps its block, as pushes and removes mostly do:
  // the kept records stay where they are and the records between the two sizes are cleared,
  // as a fresh block would have them. An empty list (no dimension) counts, so that a list
  // emptied and filled again (the hero's dust) allocates nothing.
  bool ResizeListInPlace(double size0, double size1, double size2, double size3) {
    if (elements == nullptr || dimCount > 1) return false;
    const array_shape::DimPlan plan = array_shape::PlanDim(size0, size1, size2, size3, kCapacityStep);
    if (plan.dimCount > 1 || plan.capacity != capacity) return false;
    const int32_t from = plan.sizes[0] < size[0] ? plan.sizes[0] : size[0];
    const int32_t to = plan.sizes[0] < size[0] ? size[0] : plan.sizes[0];
    std::memset(static_cast<void*>(elements + from), 0, sizeof(Record) * static_cast<size_t>(to - from));
    array_shape::ApplyPlan(*this, plan);
    return true;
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
};
