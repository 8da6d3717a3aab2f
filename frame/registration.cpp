// SPDX-License-Identifier: Apache-2.0
// The registration table: every validator of the library, in the order of registration, with
// the one place where its public alias and its search words are written. The GUID and the
// display name stay with the class. Adding a validator is one line here and one file under
// validators/.
//
// Row: class, alias (the name on the command line, in the bindings and in scan reports, lower
// case), search words (what people type for it, lower case, separated by spaces; used to
// resolve an unambiguous word and for suggestions).
#include "frame/registry.h"

#define MATCHPROOF_VALIDATORS(X)                                                     \
  X(VLuhn10, "luhn10", "card creditcard credit debit pan visa mastercard amex")      \
  X(VRtn, "rtn", "aba routing transit")                                              \
  X(VSSN, "ssn", "socialsecurity")                                                   \
  X(VSSNRandomization, "ssnrandomization", "ssnr itin")                              \
  X(VCUSIP, "cusip", "")                                                             \
  X(VTFN, "tfn", "taxfilenumber")                                                    \
  X(VSEDOL, "sedol", "")                                                             \
  X(VISIN, "isin", "")                                                               \
  X(VIsrID, "isrid", "israel teudatzehut")                                           \
  X(VNPI, "npi", "provider")                                                         \
  X(VLRC, "lrc", "magstripe track stripe")                                           \
  X(VDNI, "dni", "spain")                                                            \
  X(VJUKI, "juki", "jumin residentcode")                                             \
  X(VIBAN, "iban", "bank")                                                           \
  X(VIP, "ip", "ipv4 ipaddress")                                                     \
  X(VCHNID, "chnid", "china resident")                                               \
  X(VCSIN, "csin", "sin nas")                                                        \
  X(VHKID, "hkid", "hongkong")                                                       \
  X(VINSEE, "insee", "nir")                                                          \
  X(VKRRN, "krrn", "rrn korea")                                                      \
  X(VMCLABE, "mclabe", "clabe spei")                                                 \
  X(VNetherlandsSofinummer, "netherlandssofinummer", "bsn sofi burgerservicenummer") \
  X(VPESEL, "pesel", "")                                                             \
  X(VPID, "pid", "dowod")                                                            \
  X(VPNIP, "pnip", "nip")                                                            \
  X(VREGON, "regon", "")                                                             \
  X(VSDNI, "sdni", "nie nif")                                                        \
  X(VSNRIC, "snric", "nric fin singapore")                                           \
  X(VTID, "tid", "tckn kimlik turkey")                                               \
  X(VTWCID, "twcid", "taiwan")                                                       \
  X(VUKNHS, "uknhs", "nhs")                                                          \
  X(VCUPC, "cupc", "unionpay")                                                       \
  X(VCZNHISN, "cznhisn", "rodnecislo birthnumber czech")                             \
  X(VRUSRNC, "rusrnc", "ogrn")

namespace matchproof {

#define MATCHPROOF_DECLARE(Class, alias, searchWords) IRegExValidator& Class##Object() noexcept;
MATCHPROOF_VALIDATORS(MATCHPROOF_DECLARE)
#undef MATCHPROOF_DECLARE

std::span<const Registration> registrationTable() noexcept {
#define MATCHPROOF_ENTRY(Class, alias, searchWords) \
  Registration{#Class, alias, searchWords, &Class##Object},
  static constexpr Registration kTable[] = {MATCHPROOF_VALIDATORS(MATCHPROOF_ENTRY)};
#undef MATCHPROOF_ENTRY
  return kTable;
}

}  // namespace matchproof
