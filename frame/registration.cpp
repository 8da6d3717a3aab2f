// The registration table: every validator of the library, in the order of registration.
// Adding a validator is one line here and one file under validators/.
#include "frame/registry.h"

#define MATCHPROOF_VALIDATORS(X) \
  X(VLuhn10)                     \
  X(VRtn)                        \
  X(VCUSIP)                      \
  X(VSEDOL)                      \
  X(VISIN)                       \
  X(VLRC)                        \
  X(VIBAN)                       \
  X(VMCLABE)                     \
  X(VCUPC)

namespace matchproof {

#define MATCHPROOF_DECLARE(Class) IRegExValidator& Class##Object() noexcept;
MATCHPROOF_VALIDATORS(MATCHPROOF_DECLARE)
#undef MATCHPROOF_DECLARE

std::span<const Registration> registrationTable() noexcept {
#define MATCHPROOF_ENTRY(Class) Registration{#Class, &Class##Object},
  static constexpr Registration kTable[] = {MATCHPROOF_VALIDATORS(MATCHPROOF_ENTRY)};
#undef MATCHPROOF_ENTRY
  return kTable;
}

}  // namespace matchproof
