// SPDX-License-Identifier: Apache-2.0
// The published validators: class, GUID, display name and alias, in the order of
// registration. Hosts and scripts bind to these exact texts, so this is the tests' own copy,
// written independently of the classes and of the registration table; the tests hold every
// registered validator of this list to its row here. A validator added later keeps its GUID and
// name in its class and its case table, and its alias in the registration table and the README.
#pragma once

#include <string_view>

namespace matchproof::test {

struct KnownValidator {
  std::string_view className;
  std::u16string_view guid;
  std::u16string_view name;
  std::string_view alias;  // the public name: command line, bindings, scan reports
};

inline constexpr KnownValidator kKnownValidators[] = {
    {"VLuhn10", u"{D6E56390-59D0-4D06-8A27-9A729CB9A2AB}", u"Luhn10", "luhn10"},
    {"VRtn", u"{C5B05BCE-88AB-481e-919B-8A45AB603B4D}", u"ABA Routing Transit Number", "rtn"},
    {"VSSN", u"{E2F8E29E-CA70-4096-9A26-09A06D201591}", u"US Social Security Number", "ssn"},
    {"VSSNRandomization", u"{F492A33F-A333-429B-8D7B-F9035353437C}",
     u"US Social Security Randomization Number", "ssnrandomization"},
    {"VCUSIP", u"{D17E096F-3957-4284-9C7C-81CB432A2E90}", u"North American CUSIP", "cusip"},
    {"VTFN", u"{C8E82060-28ED-4052-A565-7A3BE26378F4}", u"Australian Tax File Number", "tfn"},
    {"VSEDOL", u"{F511E6AE-BC21-4317-84D1-5D00B7BFB775}", u"Stock Exchange Daily Official List",
     "sedol"},
    {"VISIN", u"{FF474966-9CA3-4b92-8573-1CA54BB320A6}",
     u"International Securities Identifying Number", "isin"},
    {"VIsrID", u"{D74625F5-E538-48e1-B24C-1D539EC5E45A}", u"Israeli ID", "isrid"},
    {"VNPI", u"{DC62CCE4-24F2-4fea-98E3-BBC194F09448}", u"National Provider Identifier (HIPPA)",
     "npi"},
    {"VLRC", u"{77562A7B-1672-4fc2-9A6F-886FF8B02A51}", u"Magnetic Stripe Data", "lrc"},
    {"VDNI", u"{3E0889A3-DB2C-4f1c-9160-83CE6E20C959}", u"Spanish ID Card", "dni"},
    {"VJUKI", u"{937E9664-D6A8-4b6b-A6B5-5A4B162DA0C2}", u"Resident Card Code (Japan)", "juki"},
    {"VIBAN", u"{9EDD93F2-D899-4d41-8DCE-0DF6ECAE3030}", u"International Bank Account Number",
     "iban"},
    {"VIP", u"{C7D571BC-6686-4c1c-B33D-51B22E0394F8}", u"IP Validator", "ip"},
    {"VCHNID", u"{45BB3035-33B8-47b0-808D-F26F413D2286}", u"China National ID Number", "chnid"},
    {"VCSIN", u"{EEC01225-E23E-4b19-B757-4776B98F3E88}", u"Canadian Social Insurance Number",
     "csin"},
    {"VHKID", u"{7C8A6F35-874B-4c95-A827-BB9618B60021}", u"Hong Kong Identity Card Number", "hkid"},
    {"VINSEE", u"{5E7FAE16-983A-4f57-9095-BE5AD9FFED06}", u"French INSEE Code", "insee"},
    {"VKRRN", u"{035C6D85-9EDA-43aa-A83F-FD7F875AAF30}", u"Korean Resident's Registration Number",
     "krrn"},
    {"VMCLABE", u"{A8573774-E1F9-4c09-9336-AFADAD197786}", u"Mexico banking standard", "mclabe"},
    {"VNetherlandsSofinummer", u"{9A3F5583-1EA6-48f6-81BA-084FDF11B547}",
     u"Social-fiscal number used by the Dutch Tax Authority", "netherlandssofinummer"},
    {"VPESEL", u"{C0B1FDB7-0C2C-447b-9640-DBDD7DD482AF}", u"Polish national identification number",
     "pesel"},
    {"VPID", u"{2245CC10-158D-4137-A232-9BDDF8E5CA5E}", u"Polish ID Number", "pid"},
    {"VPNIP", u"{878C001F-7DE6-45c1-9BA5-B47B574048DB}", u"Polish tax identification number",
     "pnip"},
    {"VREGON", u"{2DF59545-DFDC-4d76-9756-AE3246A1A0AE}",
     u"Polish National Official Business Register", "regon"},
    {"VSDNI", u"{8B48179C-C650-4cb4-A69E-89D8109D6563}", u"Spanish National Identity Document",
     "sdni"},
    {"VSNRIC", u"{CBC0B11B-8D32-4171-AC88-45584982CF16}",
     u"Singapore National Registration Identity Card", "snric"},
    {"VTID", u"{5D6BC2DB-1D0A-4a14-9E2C-A9B73C2E9F25}", u"Turkish Identification Number", "tid"},
    {"VTWCID", u"{F9E2624E-362D-4f5e-A298-2DCE094A7C9B}", u"Taiwan Citizen ID", "twcid"},
    {"VUKNHS", u"{50A794FD-722C-45bb-8BBC-5B3F2131C423}", u"UK National Health Service", "uknhs"},
    {"VCUPC", u"{AAB7B140-D411-4b92-B54C-4A61B10942A4}", u"China UnionPay Card", "cupc"},
    {"VCZNHISN", u"{797962B0-C4C1-4b9d-B8E0-A240D4127B55}", u"Czech NHIS Number", "cznhisn"},
    {"VRUSRNC", u"{BFACD262-6D4D-4aa9-8545-109CCE36CB4D}",
     u"Russia State Registration Number for Corporation", "rusrnc"},
};

}  // namespace matchproof::test
