// The registration table: every validator of the library, in the order of registration.
// Adding a validator is one line here and one file under validators/.
#include "frame/registry.h"

#define MATCHPROOF_VALIDATORS(X) \
  X(VLuhn10)                     \
  X(VRtn)                        \
  X(VSSN)                        \
  X(VSSNRandomization)           \
  X(VCUSIP)                      \
  X(VTFN)                        \
  X(VSEDOL)                      \
  X(VISIN)                       \
  X(VIsrID)                      \
  X(VNPI)                        \
  X(VLRC)                        \
  X(VDNI)                        \
  X(VJUKI)                       \
  X(VIBAN)                       \
  X(VIP)                         \
  X(VCHNID)                      \
  X(VCSIN)                       \
  X(VHKID)                       \
  X(VINSEE)                      \
  X(VKRRN)                       \
  X(VMCLABE)                     \
  X(VNetherlandsSofinummer)      \
  X(VPESEL)                      \
  X(VPID)                        \
  X(VPNIP)                       \
  X(VREGON)                      \
  X(VSDNI)                       \
  X(VSNRIC)                      \
  X(VTID)                        \
  X(VTWCID)                      \
  X(VUKNHS)                      \
  X(VCUPC)                       \
  X(VCZNHISN)                    \
  X(VRUSRNC)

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
