// SPDX-License-Identifier: Apache-2.0
// WideString: the library's text type, a string of 16-bit code units held by value.
//
// Candidates are short (card numbers, IBANs, identity numbers). The string keeps up to
// kInlineCapacity code units in the object itself, so a candidate never touches the heap; longer
// texts move to a heap buffer transparently.
//
// A validator works on its own copy of the candidate and hands it to the filters by move. A copy is
// always written out (the copy constructor is explicit), so `text = keepDigits(text)`, which would
// copy where a move does, does not compile; `keepDigits(std::move(text))` is the form. A move
// copies the used code units only, in blocks of kBlock, whatever the capacity.
//
// Under AddressSanitizer the code units between size() and capacity() are marked
// unaddressable, in the inline buffer as in a heap buffer, so that a read past the end of a
// text is reported even where the memory behind it belongs to the string.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#if defined(__SANITIZE_ADDRESS__)
#define MATCHPROOF_ANNOTATE_STRINGS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MATCHPROOF_ANNOTATE_STRINGS 1
#endif
#endif
#if defined(MATCHPROOF_ANNOTATE_STRINGS)
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace matchproof {

class WideString {
 public:
  using value_type = char16_t;
  using size_type = std::size_t;
  using iterator = char16_t*;
  using const_iterator = const char16_t*;

  static constexpr size_type kInlineCapacity = 64;
  // Copies go in blocks of this many code units; every buffer's capacity is a multiple of it.
  static constexpr size_type kBlock = 8;
  static_assert(kInlineCapacity % kBlock == 0);

  WideString() noexcept { annotate(inline_, kInlineCapacity, kInlineCapacity, 0); }
  WideString(std::u16string_view text) : WideString() { assign(text.data(), text.size()); }
  WideString(const char16_t* nulTerminated) : WideString(std::u16string_view(nulTerminated)) {}
  WideString(const std::u16string& text) : WideString() { assign(text.data(), text.size()); }
  WideString(const char16_t* text, size_type length) : WideString() { assign(text, length); }

  explicit WideString(const WideString& other) : WideString() {
    if (other.heap_ == nullptr) {
      copyInline(other);
    } else {
      assign(other.data(), other.size_);
    }
  }
  WideString(WideString&& other) noexcept : WideString() { take(other); }
  WideString& operator=(const WideString& other) {
    if (this != &other) {
      if (heap_ == nullptr && other.heap_ == nullptr) {
        copyInline(other);
      } else {
        setSize(0);
        assign(other.data(), other.size_);
      }
    }
    return *this;
  }
  WideString& operator=(WideString&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~WideString() {
    release();
    annotate(inline_, kInlineCapacity, 0, kInlineCapacity);
  }

  size_type size() const noexcept { return size_; }
  size_type length() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_type capacity() const noexcept { return heap_ ? capacity_ : kInlineCapacity; }
  // True when the text lives in a heap buffer (longer than kInlineCapacity at some point).
  bool onHeap() const noexcept { return heap_ != nullptr; }

  char16_t* data() noexcept { return heap_ ? heap_ : inline_; }
  const char16_t* data() const noexcept { return heap_ ? heap_ : inline_; }
  char16_t& operator[](size_type i) noexcept { return data()[i]; }
  const char16_t& operator[](size_type i) const noexcept { return data()[i]; }
  char16_t& front() noexcept { return data()[0]; }
  char16_t front() const noexcept { return data()[0]; }
  char16_t& back() noexcept { return data()[size_ - 1]; }
  char16_t back() const noexcept { return data()[size_ - 1]; }

  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size_; }

  std::u16string_view view() const noexcept { return {data(), size_}; }
  explicit operator std::u16string_view() const noexcept { return view(); }
  std::u16string_view substr(size_type pos, size_type count) const noexcept {
    return view().substr(pos, count);
  }
  std::u16string str() const { return std::u16string(view()); }

  void clear() noexcept { setSize(0); }
  // Keeps the first `count` code units (at most size()).
  void truncate(size_type count) noexcept { setSize(count < size_ ? count : size_); }
  // Makes room for `count` code units, lets `op(data(), count)` write them and return how many
  // it keeps (at most `count`), and sets the size to that, as the C++23 std::string member of
  // this name does. The current contents stay in place for `op` to read or overwrite.
  template <typename Operation>
  void resize_and_overwrite(size_type count, Operation op) {
    reserve(count);
    setSize(count);
    setSize(static_cast<size_type>(op(data(), count)));
  }
  void reserve(size_type wanted) {
    if (wanted > capacity()) grow(wanted);
  }
  void push_back(char16_t c) {
    if (size_ == capacity()) grow(size_ + 1);
    setSize(size_ + 1);
    data()[size_ - 1] = c;
  }
  WideString& append(const char16_t* text, size_type length) {
    if (length > capacity() - size_) {
      // Growing frees the old buffer, so a part of this string (s.append(s.substr(...)))
      // is copied out before it.
      if (std::less_equal<>{}(data(), text) && std::less<>{}(text, data() + size_)) {
        const WideString part(text, length);
        return append(part.data(), length);
      }
      grow(size_ + length);
    }
    const size_type end = size_;
    setSize(size_ + length);
    std::copy_n(text, length, data() + end);
    return *this;
  }
  WideString& append(std::u16string_view text) { return append(text.data(), text.size()); }
  WideString& operator+=(std::u16string_view text) { return append(text); }
  WideString& operator+=(char16_t c) {
    push_back(c);
    return *this;
  }

  friend bool operator==(const WideString& a, const WideString& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const WideString& a, std::u16string_view b) noexcept {
    return a.view() == b;
  }
  friend bool operator==(const WideString& a, const char16_t* b) noexcept {
    return a.view() == std::u16string_view(b);
  }

 private:
  void assign(const char16_t* text, size_type length) {
    reserve(length);
    setSize(length);
    copyUnits(data(), text, length);
  }
  // Copies exactly `length` units: whole blocks, then the rest in halves, so that a short text
  // costs a few moves and no call, and nothing past the source's end is read. (GCC warns about
  // the block loop for sources it knows to be shorter than a block, where the loop never runs.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
  static void copyUnits(char16_t* to, const char16_t* from, size_type length) noexcept {
    size_type i = 0;
    for (; i + kBlock <= length; i += kBlock) copyBlock(to + i, from + i);
    if (length - i >= 4) {
      std::memcpy(to + i, from + i, 8);
      i += 4;
    }
    if (length - i >= 2) {
      std::memcpy(to + i, from + i, 4);
      i += 2;
    }
    if (length - i == 1) to[i] = from[i];
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  // One block of kBlock units, as one vector load and store where there are vectors.
  static void copyBlock(char16_t* to, const char16_t* from) noexcept {
#if defined(__SSE2__) || defined(_M_X64)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#else
    std::memcpy(to, from, kBlock * sizeof(char16_t));
#endif
  }
  // Moves the contents to a heap buffer of at least `wanted` code units.
  void grow(size_type wanted) {
    size_type newCapacity = std::max(wanted, capacity() * 2);
    newCapacity = (newCapacity + kBlock - 1) / kBlock * kBlock;
    char16_t* buffer = new char16_t[newCapacity];
    std::copy_n(data(), size_, buffer);
    // The buffer left behind is unmarked again; only the one in use carries the marks.
    annotate(data(), capacity(), size_, capacity());
    delete[] heap_;
    heap_ = buffer;
    capacity_ = newCapacity;
    annotate(heap_, capacity_, capacity_, size_);
  }
  // Back to an empty string in the inline buffer.
  void release() noexcept {
    if (heap_) {
      annotate(heap_, capacity_, size_, capacity_);
      delete[] heap_;
      heap_ = nullptr;
      capacity_ = 0;
      size_ = 0;
      annotate(inline_, kInlineCapacity, kInlineCapacity, 0);
    } else {
      setSize(0);
    }
  }
  // Takes the contents of `other`, leaving it empty; this string must be empty and inline.
  void take(WideString& other) noexcept {
    if (other.heap_) {
      annotate(inline_, kInlineCapacity, 0, kInlineCapacity);
      heap_ = other.heap_;
      capacity_ = other.capacity_;
      size_ = other.size_;
      other.heap_ = nullptr;
      other.capacity_ = 0;
      other.size_ = 0;
      annotate(other.inline_, kInlineCapacity, kInlineCapacity, 0);
    } else {
      copyInline(other);
      other.setSize(0);
    }
  }
  // Copies the inline contents of `other` into this string, which is inline too. Outside the
  // sanitizer the used units are copied in whole blocks of fixed size, which compile to a vector
  // load and store each, where a copy of the exact length would call memmove for a handful of
  // code units and a copy of the whole buffer would move capacity, not content.
  void copyInline(const WideString& other) noexcept {
#if defined(MATCHPROOF_ANNOTATE_STRINGS)
    setSize(other.size_);
    std::copy_n(other.inline_, other.size_, inline_);
#else
    // Whole blocks up to the size, as a fixed sequence (a loop would be turned into a call).
    const size_type blocks = (other.size_ + kBlock - 1) / kBlock;
    static_assert(kInlineCapacity == 8 * kBlock);
    switch (blocks) {
      case 8:
        copyBlock(inline_ + 7 * kBlock, other.inline_ + 7 * kBlock);
        [[fallthrough]];
      case 7:
        copyBlock(inline_ + 6 * kBlock, other.inline_ + 6 * kBlock);
        [[fallthrough]];
      case 6:
        copyBlock(inline_ + 5 * kBlock, other.inline_ + 5 * kBlock);
        [[fallthrough]];
      case 5:
        copyBlock(inline_ + 4 * kBlock, other.inline_ + 4 * kBlock);
        [[fallthrough]];
      case 4:
        copyBlock(inline_ + 3 * kBlock, other.inline_ + 3 * kBlock);
        [[fallthrough]];
      case 3:
        copyBlock(inline_ + 2 * kBlock, other.inline_ + 2 * kBlock);
        [[fallthrough]];
      case 2:
        copyBlock(inline_ + kBlock, other.inline_ + kBlock);
        [[fallthrough]];
      case 1:
        copyBlock(inline_, other.inline_);
        [[fallthrough]];
      default:
        break;
    }
    size_ = other.size_;
#endif
  }
  void setSize(size_type size) noexcept {
    annotate(data(), capacity(), size_, size);
    size_ = size;
  }
  // Moves the mark between the used and the unused code units of `buffer` from `oldSize` to
  // `newSize`; a fresh buffer counts as used throughout.
  static void annotate([[maybe_unused]] const char16_t* buffer, [[maybe_unused]] size_type capacity,
                       [[maybe_unused]] size_type oldSize,
                       [[maybe_unused]] size_type newSize) noexcept {
#if defined(MATCHPROOF_ANNOTATE_STRINGS)
    __sanitizer_annotate_contiguous_container(buffer, buffer + capacity, buffer + oldSize,
                                              buffer + newSize);
#endif
  }

  char16_t* heap_ = nullptr;
  size_type size_ = 0;
  size_type capacity_ = 0;
  alignas(8) char16_t inline_[kInlineCapacity];  // 8-aligned for the sanitizer's marks
};

}  // namespace matchproof
