// Value coders: integers, text and big-endian bytes to and from typed values, one class per
// family of types, and the registry of coders by class name.
#pragma once

#include "mdvalue.h"
#include "refcount.h"

#include <map>
#include <string>

namespace mxfcore {

class MDTraits : public RefCount<MDTraits> {
public:
  ~MDTraits() override {}

  // True when values are one fixed block of bytes even where the type is an array.
  virtual bool CodesWholeValue() const { return false; }
  virtual std::string Name() const = 0;
  virtual void SetInt(const MDValuePtr &Object, Int32 Value);
  virtual void SetInt64(const MDValuePtr &Object, Int64 Value);
  virtual void SetUInt(const MDValuePtr &Object, UInt32 Value);
  virtual void SetUInt64(const MDValuePtr &Object, UInt64 Value);
  virtual void SetString(const MDValuePtr &Object, const std::string &Text);
  virtual Int32 GetInt(const MDValuePtr &Object);
  virtual Int64 GetInt64(const MDValuePtr &Object);
  virtual UInt32 GetUInt(const MDValuePtr &Object);
  virtual UInt64 GetUInt64(const MDValuePtr &Object);
  virtual std::string GetString(const MDValuePtr &Object);
  // Sets the value from big-endian bytes; returns the bytes used, never more than Size.
  virtual UInt32 ReadValue(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, UInt32 Count = 0);

protected:
  void Unsupported(const MDValuePtr &Object, const char *Operation) const;
};

class MDTraits_DefaultTraits : public MDTraits {
public:
  std::string Name() const override { return "mxfcore::MDTraits_DefaultTraits"; }
};

// 8-, 16- and 32-bit integers.
class MDTraits_BasicInt : public MDTraits {
public:
  void SetInt64(const MDValuePtr &Object, Int64 Value) override;
  void SetUInt64(const MDValuePtr &Object, UInt64 Value) override;
  void SetUInt(const MDValuePtr &Object, UInt32 Value) override;
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  Int64 GetInt64(const MDValuePtr &Object) override;
  UInt64 GetUInt64(const MDValuePtr &Object) override;
  std::string GetString(const MDValuePtr &Object) override;
  UInt32 ReadValue(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, UInt32 Count = 0) override;

protected:
  // Width in bytes and signedness of the class.
  virtual int Width() const = 0;
  virtual bool IsSigned() const { return true; }
};

class MDTraits_Int8 : public MDTraits_BasicInt {
public:
  std::string Name() const override { return "mxfcore::MDTraits_Int8"; }
  void SetInt(const MDValuePtr &Object, Int32 Value) override;
  Int32 GetInt(const MDValuePtr &Object) override;
  UInt32 GetUInt(const MDValuePtr &Object) override;

protected:
  int Width() const override { return 1; }
};

class MDTraits_UInt8 : public MDTraits_Int8 {
public:
  std::string Name() const override { return "mxfcore::MDTraits_UInt8"; }

protected:
  bool IsSigned() const override { return false; }
};

class MDTraits_ISO7 : public MDTraits_UInt8 {
public:
  std::string Name() const override { return "mxfcore::MDTraits_ISO7"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

class MDTraits_Int16 : public MDTraits_BasicInt {
public:
  std::string Name() const override { return "mxfcore::MDTraits_Int16"; }
  void SetInt(const MDValuePtr &Object, Int32 Value) override;
  Int32 GetInt(const MDValuePtr &Object) override;
  UInt32 GetUInt(const MDValuePtr &Object) override;

protected:
  int Width() const override { return 2; }
};

class MDTraits_UInt16 : public MDTraits_Int16 {
public:
  std::string Name() const override { return "mxfcore::MDTraits_UInt16"; }

protected:
  bool IsSigned() const override { return false; }
};

class MDTraits_UTF16 : public MDTraits_UInt16 {
public:
  std::string Name() const override { return "mxfcore::MDTraits_UTF16"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

class MDTraits_Int32 : public MDTraits_BasicInt {
public:
  std::string Name() const override { return "mxfcore::MDTraits_Int32"; }
  void SetInt(const MDValuePtr &Object, Int32 Value) override;
  Int32 GetInt(const MDValuePtr &Object) override;
  UInt32 GetUInt(const MDValuePtr &Object) override;

protected:
  int Width() const override { return 4; }
};

class MDTraits_UInt32 : public MDTraits_Int32 {
public:
  std::string Name() const override { return "mxfcore::MDTraits_UInt32"; }

protected:
  bool IsSigned() const override { return false; }
};

class MDTraits_Int64 : public MDTraits {
public:
  std::string Name() const override { return "mxfcore::MDTraits_Int64"; }
  void SetInt(const MDValuePtr &Object, Int32 Value) override;
  void SetInt64(const MDValuePtr &Object, Int64 Value) override;
  void SetUInt(const MDValuePtr &Object, UInt32 Value) override;
  void SetUInt64(const MDValuePtr &Object, UInt64 Value) override;
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  Int32 GetInt(const MDValuePtr &Object) override;
  Int64 GetInt64(const MDValuePtr &Object) override;
  UInt32 GetUInt(const MDValuePtr &Object) override;
  UInt64 GetUInt64(const MDValuePtr &Object) override;
  std::string GetString(const MDValuePtr &Object) override;
};

class MDTraits_UInt64 : public MDTraits_Int64 {
public:
  std::string Name() const override { return "mxfcore::MDTraits_UInt64"; }
  std::string GetString(const MDValuePtr &Object) override;
  UInt32 ReadValue(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, UInt32 Count = 0) override;
};

// Raw bytes, and the identifiers that are one block of bytes.
class MDTraits_Raw : public MDTraits {
public:
  std::string Name() const override { return "mxfcore::MDTraits_Raw"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  Int32 GetInt(const MDValuePtr &Object) override;
  Int64 GetInt64(const MDValuePtr &Object) override;
  UInt32 GetUInt(const MDValuePtr &Object) override;
  UInt64 GetUInt64(const MDValuePtr &Object) override;
  std::string GetString(const MDValuePtr &Object) override;
};

class MDTraits_UUID : public MDTraits_Raw {
public:
  bool CodesWholeValue() const override { return true; }
  std::string Name() const override { return "mxfcore::MDTraits_UUID"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

class MDTraits_Label : public MDTraits_Raw {
public:
  bool CodesWholeValue() const override { return true; }
  std::string Name() const override { return "mxfcore::MDTraits_Label"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

class MDTraits_UMID : public MDTraits_Raw {
public:
  bool CodesWholeValue() const override { return true; }
  std::string Name() const override { return "mxfcore::MDTraits_UMID"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

// Arrays and batches of child values.
class MDTraits_BasicArray : public MDTraits {
public:
  std::string Name() const override { return "mxfcore::MDTraits_BasicArray"; }
  void SetInt(const MDValuePtr &Object, Int32 Value) override;
  void SetInt64(const MDValuePtr &Object, Int64 Value) override;
  void SetUInt(const MDValuePtr &Object, UInt32 Value) override;
  void SetUInt64(const MDValuePtr &Object, UInt64 Value) override;
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  Int32 GetInt(const MDValuePtr &Object) override;
  Int64 GetInt64(const MDValuePtr &Object) override;
  UInt32 GetUInt(const MDValuePtr &Object) override;
  UInt64 GetUInt64(const MDValuePtr &Object) override;
  std::string GetString(const MDValuePtr &Object) override;
  UInt32 ReadValue(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, UInt32 Count = 0) override;
};

class MDTraits_BasicStringArray : public MDTraits_BasicArray {
public:
  std::string Name() const override { return "mxfcore::MDTraits_BasicStringArray"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

class MDTraits_UTF16String : public MDTraits_BasicStringArray {
public:
  std::string Name() const override { return "mxfcore::MDTraits_UTF16String"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

class MDTraits_RawArray : public MDTraits_BasicArray {
public:
  std::string Name() const override { return "mxfcore::MDTraits_RawArray"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

class MDTraits_RawArrayArray : public MDTraits_BasicArray {
public:
  std::string Name() const override { return "mxfcore::MDTraits_RawArrayArray"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

// Compounds of named members.
class MDTraits_BasicCompound : public MDTraits {
public:
  std::string Name() const override { return "mxfcore::MDTraits_BasicCompound"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
  UInt32 ReadValue(const MDValuePtr &Object, const UInt8 *Buffer, UInt32 Size, UInt32 Count = 0) override;
};

class MDTraits_Rational : public MDTraits_BasicCompound {
public:
  std::string Name() const override { return "mxfcore::MDTraits_Rational"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

class MDTraits_TimeStamp : public MDTraits_BasicCompound {
public:
  std::string Name() const override { return "mxfcore::MDTraits_TimeStamp"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

class MDTraits_BasicEnum : public MDTraits {
public:
  std::string Name() const override { return "mxfcore::MDTraits_BasicEnum"; }
  void SetString(const MDValuePtr &Object, const std::string &Text) override;
  std::string GetString(const MDValuePtr &Object) override;
};

// The coder that new basic, compound and enumeration types start with.
const MDTraitsPtr &DefaultTraits();
// Coders by class name.
std::map<std::string, MDTraitsPtr> &TraitsRegistry();

bool AddTraits(const std::string &TraitsName, const MDTraitsPtr &Coder);
MDTraitsPtr LookupTraits(const std::string &TraitsName);
std::string RegisterTraitsName(const std::string &TypeName, const MDTraitsPtr &Coder);
// Maps the built-in type names to their coders, once per process.
void RegisterBuiltInTraitsNames();

// Decimal text as the integer coders read it: white space, an optional sign, digits up to the
// first other character; 0 without digits; saturated at the type's limits.
Int32 ParseDecimal32(const std::string &Text);
Int64 ParseDecimal64(const std::string &Text);

// The text between the first Open at or after Start and the next Close after it, for the coders
// that read values in quotes or braces; Start then moves past Close. False, Start unchanged,
// when either is missing.
bool NextEnclosed(const std::string &Text, char Open, char Close, size_t &Start, std::string &Inner);

} // namespace mxfcore
