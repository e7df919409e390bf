// Value types made by hand for tests, bound to their coders the way the dictionary loader binds
// them (a coder registered for the type's name, else the default coder of its class).
#pragma once

#include "bytes.h"
#include "core/mdtraits.h"
#include "core/mdtype.h"
#include "core/mdvalue.h"

#include <string>
#include <utility>
#include <vector>

namespace qmtest {

// A new label no other test type has: 06 0E 2B 34 7F 7F 7F 7F and a counter.
mxfcore::ULPtr NewTestLabel();

mxfcore::MDTypePtr MakeBasic(const std::string &Name, mxfcore::UInt32 Size);
mxfcore::MDTypePtr MakeInterpretation(const std::string &Name, const mxfcore::MDTypePtr &Base,
                                      mxfcore::UInt32 Size = 0);
mxfcore::MDTypePtr MakeMultiple(const std::string &Name, const mxfcore::MDTypePtr &Element,
                                mxfcore::UInt32 Count = 0, bool Batch = false);
// Members in definition order.
mxfcore::MDTypePtr MakeCompound(const std::string &Name,
                                const std::vector<std::pair<std::string, mxfcore::MDTypePtr>> &Members);
mxfcore::MDTypePtr MakeEnumeration(const std::string &Name, const mxfcore::MDTypePtr &Base);

// The common types, made once per process.
struct TestTypes {
  mxfcore::MDTypePtr Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, ISO7, UTF16, Raw;
  mxfcore::MDTypePtr UUID, Label, UMID;                       // interpretations of byte arrays
  mxfcore::MDTypePtr UInt8Array, ISO7String, UTF16String;     // arrays of any count
  mxfcore::MDTypePtr UInt32Batch, LabelBatch, LabelCollection; // batches and an array of labels
  mxfcore::MDTypePtr Rational, Timestamp;                     // compounds

  static const TestTypes &Get();
};

// A new value of the type, held by its handle from the start.
inline mxfcore::MDValuePtr NewValue(const mxfcore::MDTypePtr &Type) { return new mxfcore::MDValue(Type); }

// The value's bytes as "06 0e 2b".
std::string HexOf(const mxfcore::MDValuePtr &Value);

// A value of the type holding exactly these bytes, whatever the type's size.
mxfcore::MDValuePtr ValueWith(const mxfcore::MDTypePtr &Type, const Bytes &Content);

// The value read from these bytes (none: a null buffer); what ReadValue returns.
mxfcore::UInt32 ReadInto(const mxfcore::MDValuePtr &Value, const Bytes &In, mxfcore::UInt32 Requested = 0);

} // namespace qmtest
