// SPDX-License-Identifier: Apache-2.0
// The XML catalogue of the registered validators, as the host receives it.
#pragma once

#include <string>

#include "frame/registry.h"

namespace matchproof {

// "<algorithms>", one element per validator in key order, then "<\algorithms>". Hosts parse
// this exact text, so its quirks stay: each element closes with a reverse solidus before '>',
// so does the closing tag, and nothing in a GUID or a name is escaped.
std::u16string buildCatalogue(const ValidatorRegistry& registry);

}  // namespace matchproof
