// SPDX-License-Identifier: Apache-2.0
// US social security number: nine digits (or eight, the ninth then read as 0) forming area,
// group and serial, none of them zero, where the area has been issued and the group does not
// come after the area's high group in the order in which groups are issued.
#include "validators/americas/ssn.h"

#include <atomic>
#include <cstddef>
#include <iterator>
#include <utility>

#include "frame/validator.h"

namespace matchproof {

namespace {

// Runs of consecutive issued areas that share a high group: {first area, last area, high}.
// Five runs a line, in ascending order of area; 666 and 734..749 fall in no run.
struct HighGroupRun {
  std::int32_t first;
  std::int32_t last;
  std::int32_t high;
};

// clang-format off
constexpr HighGroupRun kHighGroupRuns[] = {
    {1, 2, 11}, {3, 3, 8}, {4, 5, 13}, {6, 7, 11}, {8, 21, 94},
    {22, 34, 92}, {35, 39, 74}, {40, 49, 15}, {50, 105, 2}, {106, 134, 98},
    {135, 138, 25}, {139, 158, 23}, {159, 195, 86}, {196, 211, 84}, {212, 215, 91},
    {216, 220, 89}, {221, 221, 13}, {222, 222, 11}, {223, 231, 99}, {232, 235, 57},
    {236, 236, 55}, {237, 267, 99}, {268, 278, 17}, {279, 302, 15}, {303, 310, 37},
    {311, 317, 35}, {318, 345, 11}, {346, 361, 8}, {362, 369, 39}, {370, 386, 37},
    {387, 397, 33}, {398, 399, 31}, {400, 407, 73}, {408, 415, 99}, {416, 423, 67},
    {424, 424, 65}, {425, 439, 99}, {440, 442, 29}, {443, 448, 27}, {449, 467, 99},
    {468, 472, 57}, {473, 477, 55}, {478, 478, 43}, {479, 485, 41}, {486, 500, 29},
    {501, 502, 37}, {503, 504, 45}, {505, 505, 59}, {506, 508, 57}, {509, 512, 33},
    {513, 515, 31}, {516, 517, 49}, {518, 518, 89}, {519, 519, 87}, {520, 520, 61},
    {521, 530, 99}, {531, 539, 71}, {540, 541, 83}, {542, 544, 81}, {545, 573, 99},
    {574, 574, 61}, {575, 576, 99}, {577, 579, 53}, {580, 580, 41}, {581, 585, 99},
    {586, 586, 67}, {587, 587, 99}, {588, 588, 9}, {589, 595, 99}, {596, 596, 94},
    {597, 599, 92}, {600, 601, 99}, {602, 619, 87}, {620, 626, 85}, {627, 636, 31},
    {637, 645, 29}, {646, 646, 23}, {647, 647, 21}, {648, 648, 58}, {649, 649, 56},
    {650, 652, 62}, {653, 653, 60}, {654, 654, 38}, {655, 658, 36}, {659, 660, 24},
    {661, 665, 22}, {667, 675, 48}, {676, 678, 22}, {679, 679, 20}, {680, 680, 31},
    {681, 689, 24}, {690, 690, 22}, {691, 692, 18}, {693, 699, 16}, {700, 723, 18},
    {724, 724, 28}, {725, 726, 18}, {727, 727, 10}, {728, 728, 14}, {729, 732, 28},
    {733, 733, 26}, {750, 750, 20}, {751, 751, 18}, {752, 752, 9}, {753, 755, 7},
    {756, 763, 12}, {764, 764, 29}, {765, 765, 27}, {766, 766, 4}, {767, 772, 2},
};
// clang-format on

constexpr std::size_t countAreas() {
  std::size_t areas = 0;
  for (const HighGroupRun& run : kHighGroupRuns)
    areas += static_cast<std::size_t>(run.last - run.first + 1);
  return areas;
}
static_assert(std::size(kHighGroupRuns) == 110 && countAreas() == 755);

constinit std::atomic<int> fillings{0};

}  // namespace

const HighGroupTable& highGroupTable() {
  // A function-local static: the language makes its initialisation thread-safe, so the table
  // is filled once and completely before any caller sees it, and later calls read it without
  // a lock. If the filling throws, the next call runs it again.
  static const HighGroupTable table = [] {
    HighGroupTable filled;
    for (const HighGroupRun& run : kHighGroupRuns) {
      for (std::int32_t area = run.first; area <= run.last; ++area) filled[area] = run.high;
    }
    fillings.fetch_add(1, std::memory_order_release);
    return filled;
  }();
  return table;
}

int highGroupTableFillings() noexcept {
  return fillings.load(std::memory_order_acquire);
}

class VSSN final : public IRegExValidator {
 public:
  WideString getName() const override { return u"US Social Security Number"; }
  WideString getGuid() const override { return u"{E2F8E29E-CA70-4096-9A26-09A06D201591}"; }
  std::int32_t validate(WideString text) const override {
    SsnFields f{};
    if (!readSsnFields(keepDigits(std::move(text)), f)) return INVALID;
    // No lookup here, so candidates that fail this test never fill the table.
    if (f.area == 0 || f.group == 0 || f.serial == 0) return INVALID;
    const HighGroupTable& table = highGroupTable();
    const auto found = table.find(f.area);
    if (found == table.end()) return INVALID;
    const std::int32_t high = found->second;
    if (f.group == high) return VALID;
    // A group is issued when its class comes before the high group's class, or when it is in
    // the same class and not above the high group.
    const std::int32_t classG = groupIssueClass(f.group);
    const std::int32_t classH = groupIssueClass(high);
    if (classH < classG) return INVALID;
    if (classH > classG) return VALID;
    return f.group <= high ? VALID : INVALID;
  }

  // Groups are issued in four classes, in this order (within a class in ascending order):
  // odd below 10, even from 10, even below 10, odd from 10.
  std::int32_t groupIssueClass(std::int32_t number) const noexcept {
    const bool odd = number % 2 == 1;
    if (number < 10) return odd ? 1 : 3;
    return odd ? 4 : 2;
  }
};

MATCHPROOF_VALIDATOR(VSSN)

}  // namespace matchproof
