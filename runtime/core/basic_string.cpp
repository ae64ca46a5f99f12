// BasicString storage, copying, access and relations.
#include "runtime/core/basic_string.h"

#include <algorithm>
#include <cstring>

namespace {
// The one byte behind gEmptyText; every new text points here, so Destroy, Reserve, SetCharAt and
// TruncateAt compare against gEmptyText rather than delete or write it.
char gEmptyTextByte = 0;
// Handed out by CStr for a zero-length text, so even a text whose data_ Destroy set to null yields
// a valid, NUL-terminated C string.
const char gEmptyCString[1] = {0};
}  // namespace

char* gEmptyText = &gEmptyTextByte;

int text_detail::Compare(const char* a, const char* b) { return std::strcmp(a, b); }

void BasicString::InitEmpty() {
  data_ = gEmptyText;
  capacity_ = 0;
  length_ = 0;
}

// strncpy semantics: stops at a NUL in the source and pads the rest with NULs, so
// every byte up to the recorded length is defined.
void BasicString::CopyBounded(char* dest, const char* src, uint32_t n) {
  uint32_t i = 0;
  for (; i < n && src[i] != 0; ++i) dest[i] = src[i];
  if (i < n) std::memset(dest + i, 0, n - i);
}

void BasicString::InitCopy(const BasicString& other) {
  // Starting on the empty text makes Reserve allocate a fresh buffer instead of reading fields
  // that were never set.
  InitEmpty();
  const int32_t n = other.length_;
  // Reserve leaves capacity strictly above n, so writing data_[n] below stays in bounds; length 5
  // gives capacity 512, length 512 gives 1024.
  Reserve(static_cast<uint32_t>(n));
  CopyBounded(data_, other.data_, static_cast<uint32_t>(n));
  length_ = n;
  data_[n] = 0;
}

void BasicString::InitFromCString(const char* s) {
  InitEmpty();
  const uint32_t n = static_cast<uint32_t>(std::strlen(s));
  Reserve(n);
  CopyBounded(data_, s, n);
  length_ = static_cast<int32_t>(n);
  data_[n] = 0;
}

void BasicString::InitLowerCopy(const BasicString& other) {
  InitCopy(other);
  // Walks to the first NUL rather than to length_, and changes ASCII letters only: 'A' (65) plus
  // 32 is 'a' (97).
  for (char* p = data_; *p; ++p) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
  }
}

void BasicString::InitUpperCopy(const BasicString& other) {
  InitCopy(other);
  for (char* p = data_; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  }
}

void BasicString::Destroy() {
  // data_ ends up null rather than on gEmptyText; Reserve and CStr both accept that state.
  if (data_ != nullptr && data_ != gEmptyText) delete[] data_;
  data_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

BasicString& BasicString::Reserve(uint32_t n) {
  // Worked capacities: n = 0 on the empty text gives (0 & ~511) + 512 = 512; n = 511 gives 512; n
  // = 512 gives 1024.
  if (static_cast<uint32_t>(capacity_) > n) return *this;
  const uint32_t capacity = (n & ~511u) + 512u;
  char* buffer = new char[capacity];
  // The shared empty text and a destroyed text have no bytes to carry over.
  if (data_ == gEmptyText || data_ == nullptr) {
    buffer[0] = 0;
  } else {
    // The old bytes are carried up to their first NUL; the bytes the length still
    // counts beyond it are zeroed rather than left uninitialised.
    const size_t kept = std::strlen(data_);
    std::memcpy(buffer, data_, kept + 1);
    const size_t counted = static_cast<size_t>(static_cast<uint32_t>(length_));
    if (counted > kept) std::memset(buffer + kept, 0, std::min<size_t>(counted, capacity - 1) - kept + 1);
    delete[] data_;
  }
  data_ = buffer;
  capacity_ = static_cast<int32_t>(capacity);
  return *this;
}

BasicString& BasicString::Assign(const BasicString& other) {
  if (&other == this) return *this;
  const int32_t n = other.length_;
  // length_ is set before Reserve, so Reserve's zeroing reaches the new length.
  length_ = n;
  Reserve(static_cast<uint32_t>(n));
  CopyBounded(data_, other.data_, static_cast<uint32_t>(n));
  data_[n] = 0;
  return *this;
}

BasicString& BasicString::AssignCString(const char* s) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(s));
  // The test uses capacity_, so s pointing anywhere inside the current buffer takes the copy path.
  if (s >= data_ && s < data_ + capacity_) {
    // Assigning a piece of our own buffer: copy it out before the buffer moves.
    BasicString copy(s);
    return Assign(copy);
  }
  length_ = static_cast<int32_t>(n);
  Reserve(n);
  CopyBounded(data_, s, n);
  data_[n] = 0;
  return *this;
}

BasicString& BasicString::AssignCStringExact(const char* s) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(s));
  // The new buffer is filled before the old one is deleted, so s may point into this text's own
  // buffer. Capacity n + 1 means a later Reserve(n) keeps this buffer, while Reserve(n + 1) moves
  // it to a 512 multiple.
  char* buffer = new char[n + 1];
  std::memcpy(buffer, s, n + 1);
  if (data_ != nullptr && data_ != gEmptyText) delete[] data_;
  data_ = buffer;
  capacity_ = static_cast<int32_t>(n + 1);
  length_ = static_cast<int32_t>(n);
  return *this;
}

BasicString& BasicString::Append(const BasicString& other) {
  const int32_t old = length_;
  const int32_t n = other.length_;
  // "ab" plus "cde": old is 2, length_ becomes 5, three bytes go to data_ + 2 and data_[5] ends
  // the text.
  length_ = old + n;
  Reserve(static_cast<uint32_t>(length_));
  // Appending a text to itself reads from the (possibly moved) buffer after Reserve.
  const char* src = (&other == this) ? data_ : other.data_;
  CopyBounded(data_ + old, src, static_cast<uint32_t>(n));
  data_[length_] = 0;
  return *this;
}

BasicString& BasicString::AppendCString(const char* s) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(s));
  if (s >= data_ && s < data_ + capacity_) {
    BasicString copy(s);
    // The copy owns a separate buffer, so this call takes the ordinary path below.
    return AppendCString(copy.CStr());
  }
  length_ += static_cast<int32_t>(n);
  Reserve(static_cast<uint32_t>(length_));
  // Reserve always leaves the empty text for a buffer of its own and keeps capacity above the new
  // length_, leaving room for strcat's bytes and terminator.
  std::strcat(data_, s);
  return *this;
}

const char* BasicString::CStr() const { return length_ != 0 ? data_ : gEmptyCString; }

char* BasicString::GetBuffer(uint32_t n) {
  Reserve(n);
  return data_;
}

void BasicString::RecountLength() {
  // Capacity 0 means data_ is the empty text or null, so there is nothing to scan.
  if (capacity_ == 0) {
    length_ = 0;
    return;
  }
  const void* nul = std::memchr(data_, 0, static_cast<size_t>(capacity_));
  // "abc" followed by a NUL in a 512-byte buffer gives 3; with no NUL anywhere the length is the
  // whole capacity.
  length_ = nul ? static_cast<int32_t>(static_cast<const char*>(nul) - data_) : capacity_;
}

unsigned BasicString::CharAt(int index) const {
  if (length_ == 0) return 0;
  // Going through unsigned char makes bytes above 127 come out as 128..255, not negative.
  return static_cast<unsigned char>(data_[index]);
}

void BasicString::SetCharAt(int index, unsigned char value) {
  if (data_ == gEmptyText) Reserve(static_cast<uint32_t>(index) + 1);  // never write the shared empty text
  data_[index] = static_cast<char>(value);
}

void BasicString::TrimTrailingControls() {
  for (int i = length_ - 1; i >= 0; --i) {
    // Only bytes 0..31 are removed, so a trailing space (32) stays; "ab\r\n" of length 4 becomes
    // "ab" of length 2.
    if (static_cast<unsigned char>(data_[i]) > 31) break;
    data_[i] = 0;
    --length_;
  }
}

BasicString& BasicString::TruncateAt(int index) {
  if (data_ == gEmptyText) return *this;
  data_[index] = 0;
  RecountLength();
  return *this;
}

double BasicString::Equals(const BasicString& other) const {
  // For two texts TextRelation also compares lengths, so "ab" and an "ab" followed by a NUL and
  // "c" (length 4) are not equal.
  return TextRelation<Relation::Eq>(*this, other);
}

double BasicString::EqualsCString(const char* s) const { return TextRelation<Relation::Eq>(*this, s); }

// Returns strcmp's sign directly rather than a 1.0 or 0.0 truth value.
int BasicString::CompareCString(const char* s) const { return std::strcmp(data_, s); }

const char* FindFirstInSet(const char* text, const char* set) {
  // Text "hello" with set "lo" stops at index 2; an empty set or no match gives nullptr.
  for (const char* p = text; *p; ++p) {
    for (const char* q = set; *q; ++q) {
      if (*p == *q) return p;
    }
  }
  return nullptr;
}

const char* FindFirstNotInSet(const char* text, const char* set) {
  // An empty set returns the first byte of a non-empty text; "  x" with set " " returns index 2.
  for (const char* p = text; *p; ++p) {
    bool found = false;
    for (const char* q = set; *q; ++q) {
      if (*p == *q) {
        found = true;
        break;
      }
    }
    if (!found) return p;
  }
  return nullptr;
}
