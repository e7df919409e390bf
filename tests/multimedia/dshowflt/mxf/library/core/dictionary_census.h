// A text census of everything an installed dictionary holds, and of the header metadata of the
// real files read with it, for comparing two ways of installing the dictionary.
#pragma once

#include <string>

namespace qmtest {

// Replaces the GUID source with a counter whose labels the census shows as "generated": two
// installs make their labels in different orders, and the census must not depend on that.
void UseCountedGuids();

// Types, labels and symbol names, one sorted line (or block) each.
std::string TypeCensus();
// Object classes, their children, and the static primer.
std::string ClassCensus();
// Every object of the header metadata of every fixture, with its class, key, value and link.
std::string FixtureCensus();

} // namespace qmtest
