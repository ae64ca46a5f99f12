// GrowableArray: the engine's vector, with its two growth values (growth and step).
//
// Reserving room for n elements does nothing while n is below the capacity; otherwise
// the capacity becomes `step` when n <= step, else growth * (n / growth + 1). The
// elements are copied into the new storage in order.
#pragma once

#include <cstdint>
#include <cstddef>
#include <new>
#include <utility>

template <typename T>
class GrowableArray {
 public:
  explicit GrowableArray(int32_t growth = 128, int32_t step = 512) : growth_(growth), step_(step) {}
  GrowableArray(const GrowableArray& other) : growth_(other.growth_), step_(other.step_) { CopyFrom(other); }
  // Moving hands the storage over, so that growing an array of arrays copies no elements.
  GrowableArray(GrowableArray&& other) noexcept
      : data_(other.data_), count_(other.count_), capacity_(other.capacity_), growth_(other.growth_),
        step_(other.step_) {
    other.data_ = nullptr;
    other.count_ = 0;
    other.capacity_ = 0;
  }
  GrowableArray& operator=(const GrowableArray& other) {
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  ~GrowableArray() { Free(); }

  void SetGrowth(int32_t growth, int32_t step) {
    growth_ = growth;
    step_ = step;
  }

  // Capacity that a reservation for n elements grows to.
  int32_t GrownCapacity(int32_t n) const { return n <= step_ ? step_ : growth_ * (n / growth_ + 1); }

  void Reserve(int32_t n) {
    if (n < capacity_) return;
    const int32_t capacity = GrownCapacity(n);
    T* storage = static_cast<T*>(::operator new(sizeof(T) * static_cast<size_t>(capacity)));
    for (int32_t i = 0; i < count_; ++i) {
      new (&storage[i]) T(std::move(data_[i]));
      data_[i].~T();
    }
    ::operator delete(data_);
    data_ = storage;
    capacity_ = capacity;
  }

  T& Append(const T& value) {
    Reserve(count_ + 1);
    new (&data_[count_]) T(value);
    return data_[count_++];
  }

  T& AppendDefault() {
    Reserve(count_ + 1);
    new (&data_[count_]) T();
    return data_[count_++];
  }

  // Grows or shrinks to n elements; new elements are value-initialised.
  void Resize(int32_t n) {
    Reserve(n);
    while (count_ < n) new (&data_[count_++]) T();
    while (count_ > n) data_[--count_].~T();
  }

  void RemoveAt(int32_t index) {
    for (int32_t i = index; i + 1 < count_; ++i) data_[i] = std::move(data_[i + 1]);
    data_[--count_].~T();
  }

  // Destroys the elements, keeps the storage.
  void Clear() {
    while (count_ > 0) data_[--count_].~T();
  }

  // Destroys the elements and releases the storage.
  void Free() {
    Clear();
    ::operator delete(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

  T& operator[](int32_t i) { return data_[i]; }
  const T& operator[](int32_t i) const { return data_[i]; }
  T* Data() { return data_; }
  const T* Data() const { return data_; }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

 private:
  void CopyFrom(const GrowableArray& other) {
    Reserve(other.count_);
    for (int32_t i = 0; i < other.count_; ++i) new (&data_[i]) T(other.data_[i]);
    count_ = other.count_;
  }

  T* data_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
  int32_t growth_;
  int32_t step_;
};
