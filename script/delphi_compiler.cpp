// The compiler of the script dialect ("Delphi"): the module and its
// sections, declarations of constants, types and variables, and functions.
#include "script/delphi_compiler.h"

#include <algorithm>
#include <cstring>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/translation.h"
#include "runtime/model/zefa_class.h"
#include "script/code_manager.h"
#include "script/compile_errors.h"
#include "script/cpu_module.h"
#include "script/listing.h"
#include "script/parser.h"
#include "script/runner.h"

namespace zefa {

namespace {

// One below the largest int32_t. It is held in 64 bits so that the running sizes in ArrayType and
// RecordType can go past it and be caught, where a 32-bit sum would overflow first.
constexpr int64_t kMaxArrayBytes = 2147483646;

bool Same(const std::string& A, const std::string& B) { return CompareIdent(A, B) == 0; }

// Changes the ASCII letters a to z and leaves other bytes as they are, so the result does not
// depend on a locale.
std::string Upper(std::string S) {
  for (char& c : S)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return S;
}

// Decides which types can index an array. A null type is refused, an enumeration is accepted by
// its StructKind alone, and simple kinds outside the list, such as strings, are refused.
bool IsOrdinalKind(const TBaseType* T) {
  if (!T) return false;
  if (T->StructKind == skEnum) return true;
  if (T->StructKind != skSimple) return false;
  switch (T->TypeKind) {
    case tkBol: case tkSht: case tkByt: case tkSml: case tkWrd: case tkInt: case tkChr: return true;
    default: return false;
  }
}

// The slot of parameter I (Count: SELF, Count + Self: the result).
TAddress Slot(int32_t Index) { return TAddress{0, 0, 12 + 4 * Index}; }

}  // namespace

TZefaDelphiCompiler::TZefaDelphiCompiler() = default;
TZefaDelphiCompiler::~TZefaDelphiCompiler() = default;

// The stream is read in the first pass, from its current position to its end. The second pass
// hands on an empty text, because the parser kept from the first pass still holds the rest of the
// source.
void TZefaDelphiCompiler::Compile(TStream& Source, const std::string&, bool FirstPass, TZCPUModule* Module) {
  std::string text;
  if (FirstPass) {
    const int64_t n = Source.Size() - Source.Position();
    text.resize(static_cast<size_t>(std::max<int64_t>(0, n)));
    if (!text.empty()) Source.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  CompileText(text, FirstPass, Module);
}

// Must be called twice on the same object with the same module. The first call builds the parser,
// the code manager and the expression compiler and stops behind IMPLEMENTATION; the second
// continues from there with those same objects and then drops them.
void TZefaDelphiCompiler::CompileText(const std::string& Source, bool FirstPass, TZCPUModule* Module) {
  if (FirstPass) {
    module_ = Module;
    // SYSTEM is added before the source is looked at, so its types are known without an IMPORT and
    // the expression compiler can be built with them.
    TZCPUModule* system = Module->AddUsedModule("SYSTEM");
    if (!system) CompilerError(Trans("Module SYSTEM is not available."));
    if (Listing) Listing->Import("SYSTEM", Module->UsedModuleIndex(system));
    // The basic types of this compile's SYSTEM: a later compile may run
    // against another SYSTEM instance.
    static const char* const kNames[6] = {"BOOLEAN", "INTEGER", "EXTENDED", "CURRENCY", "CHAR", "STRING"};
    for (int i = 0; i < 6; ++i) {
      // The cast gives null both for a missing name and for a name that is no type, and either one
      // ends the compile. ByClass is filled in the order of kNames.
      auto* id = dynamic_cast<TTypeID*>(system->ModuleScope()->IDs.Find(kNames[i]));
      if (!id || !id->Type) CompilerError(Trans("Module SYSTEM is not available."));
      basics_.ByClass[i] = id->Type;
    }
    basics_.Ord = dynamic_cast<TFuncID*>(system->ModuleScope()->IDs.Find("ORD"));
    parser_ = std::make_unique<TZefaParser>();
    parser_->LoadFromString(Source);
    code_ = std::make_unique<TCodeManager>(1024, Module);
    code_->Listing = Listing;
    expr_ = std::make_unique<TExpression>(Module, code_.get(), parser_.get(), basics_);
    expr_->Listing = Listing;
    Pass1();
    return;
  }
  // The parser exists only between the two passes. This refuses a second pass without a first, one
  // for another module, and a repeat after the second pass has finished.
  if (!parser_ || module_ != Module) CompilerError(Trans("The second compile pass has no first pass to continue."));
  Pass2();
  code_->Trim();
  // Taken after Pass2 because variables declared in the implementation section still move
  // NextOffset.
  Module->SetDataSize(static_cast<uint32_t>(Module->ModuleScope()->NextOffset));
  // The expression compiler was built with plain pointers to the code manager and the parser, so
  // it goes before them.
  expr_.reset();
  code_.reset();
  parser_.reset();
}

// Ownership passes to the list and the caller gets a plain pointer to the stored type. If the list
// refuses the type, error 15 is raised, so callers need no null check.
TBaseType* TZefaDelphiCompiler::AddType(std::unique_ptr<TBaseType> Type) {
  // Every type lives in the module's own list, where stored references and
  // the record frees find it; a function's types keep only local names.
  TBaseType* t = module_->ModuleScope()->Types.Add(std::move(Type));
  if (!t) RaiseCompileError(15, parser_->TokenText);
  return t;
}

// Word must be written in upper case, since it is compared with the upper-case form of the token.
// A token of another kind with the same text does not match.
bool TZefaDelphiCompiler::IsWord(const char* Word) const {
  return parser_->TokenKind == ttIdentifier && parser_->UpperText == Word;
}

// Limits how deep VarType and FunctionDecl can call themselves, so that source with extreme
// nesting ends in error 36 and does not exhaust the stack. A matching Unnest follows on the normal
// way out.
void TZefaDelphiCompiler::Nest() {
  if (++nesting_ > kMaxNesting) RaiseCompileError(36, "Nesting too deep.");
}

// ---- Module structure ----

void TZefaDelphiCompiler::Pass1() {
  parser_->ExpectName("MODULE");
  module_->ModuleName = parser_->ReadIdent();
  parser_->ExpectSymbol(";");
  parser_->ExpectName("DEFINITION");
  if (Listing) Listing->CompilingModule(module_->ModuleName);
  section_ = secDefinition;
  definition_ = true;
  moduleVars_.clear();
  SectionLoop();
}

// Pass1 can return normally only at IMPLEMENTATION, as END is still refused in the definition
// section. The parser therefore stands right behind that word when this loop starts.
void TZefaDelphiCompiler::Pass2() {
  SectionLoop();
  FinishModule();
}

// Keeps in open which of CONST, TYPE or VAR was seen last. After `VAR`, the lines `A: INTEGER;`
// and `B: CHAR;` both come back here as plain identifiers and are declared as variables, until
// another section word changes or closes open.
void TZefaDelphiCompiler::SectionLoop() {
  TDecl open = declNone;
  for (;;) {
    parser_->NextToken();
    if (parser_->TokenKind == ttEndOfText) RaiseCompileError(35);
    if (parser_->TokenKind != ttIdentifier) RaiseCompileError(4, parser_->TokenText);
    // A reference to the parser's current word, not a copy: it changes as soon as a branch reads
    // on. The chain is correct because the comparisons are done before any branch moves the
    // parser.
    const std::string& w = parser_->UpperText;
    if (w == "IMPORT") {
      ImportList();
      open = declNone;
    } else if (w == "CONST") {
      open = declConst;
    } else if (w == "TYPE") {
      open = declType;
    } else if (w == "VAR") {
      open = declVar;
    } else if (w == "FUNCTION") {
      FunctionDecl();
      open = declNone;
    } else if (w == "IMPLEMENTATION") {
      // The section has moved on after the first IMPLEMENTATION, so a second one gives error 34.
      if (section_ != secDefinition) RaiseCompileError(34);
      section_ = secImplementation;
      definition_ = false;
      return;
    } else if (w == "END") {
      if (section_ < secImplementation) RaiseCompileError(3);
      // The module closes with `END Name;`, using the name from its header, and nothing may follow
      // it in the text.
      parser_->ExpectName(module_->ModuleName);
      parser_->ExpectSymbol(";");
      parser_->NextToken();
      if (parser_->TokenKind != ttEndOfText) RaiseCompileError(4, parser_->TokenText);
      return;
    } else if (w == "CREATION") {
      if (section_ != secImplementation) RaiseCompileError(32);
      section_ = secCreation;
      module_->CreationPos = code_->Length();
      open = declNone;
    } else if (w == "DESTRUCTION") {
      // CREATION is optional, so DESTRUCTION may follow either IMPLEMENTATION or CREATION. Since
      // section_ then moves on, neither word is accepted again.
      if (section_ != secImplementation && section_ != secCreation) RaiseCompileError(33);
      section_ = secDestruction;
      module_->DestructionPos = code_->Length();
      destructionGiven_ = true;
      open = declNone;
    } else {
      if (open == declNone) RaiseCompileError(35);
      // The word just read is the first name of the declaration, so it is given back for
      // Declaration to read.
      parser_->PushBack = true;
      Declaration(open, &moduleVars_);
    }
  }
}

void TZefaDelphiCompiler::FinishModule() {
  // Without a DESTRUCTION section the position is that of the frees emitted next, so a run from
  // there still releases the module's variables. With a section, its position lies before these
  // frees and the code runs on into them.
  if (!destructionGiven_) module_->DestructionPos = code_->Length();
  for (const TFreeEntry& f : moduleVars_) expr_->EmitFree(f.Address, f.Type);
  code_->EmitTerminate();
  // A function called but never given a body would run from nowhere.
  TIDManager& ids = module_->ModuleScope()->IDs;
  // A header that no call refers to may stay without a body. Methods are covered too, since
  // ClassType enters them here under their full `Class.Method` names.
  for (int i = 0; i < ids.Count(); ++i)
    if (auto* f = dynamic_cast<TFuncID*>(ids.At(i)); f && !f->Label.Holes.empty())
      RaiseCompileError(36, "Function [" + f->Name + "] has no body.");
}

void TZefaDelphiCompiler::ImportList() {
  for (;;) {
    const std::string name = parser_->ReadIdent();
    TZCPUModule* m = module_->AddUsedModule(name);
    if (Listing && m) Listing->Import(name, module_->UsedModuleIndex(m));
    parser_->NextToken();
    if (parser_->TokenKind == ttSymbol && parser_->TokenText == ";") return;
    if (parser_->TokenKind != ttSymbol || parser_->TokenText != ",") RaiseCompileError(2, ";");
  }
}

// ---- Declarations ----

void TZefaDelphiCompiler::Declaration(TDecl Section, std::vector<TFreeEntry>* Frees) {
  const std::string name = parser_->ReadIdent();
  switch (Section) {
    case declConst: ConstDecl(name); break;
    case declType: TypeDecl(name); break;
    default: VarDecl(name, Frees); break;
  }
}

void TZefaDelphiCompiler::ConstDecl(const std::string& Name) {
  parser_->ExpectSymbol("=");
  expr_->Parse({";"}, true);
  parser_->ExpectSymbol(";");
  // The expression has to come down to one item, and that item must also be a constant of a simple
  // or enumerated type. An expression that leaves more items gives error 10, a single item of
  // another kind error 9.
  if (expr_->CodeList().size() != 1) RaiseCompileError(10, parser_->TokenText);
  const TCodeListItem& c = *expr_->Result();
  if (c.Kind != ikConstant || !c.Type || (c.Type->StructKind != skSimple && c.Type->StructKind != skEnum))
    RaiseCompileError(9);
  if (Listing) Listing->Constant(Name, *expr_);
  // Strings and characters keep their value in StrConst, other constants in Value. The value is
  // taken and stored before Clear, because c refers to an item of the expression.
  const std::string value = c.Type->TypeKind == tkStr || c.Type->TypeKind == tkChr ? c.StrConst : c.Value;
  if (!module_->AddConstant(Name, c.Type, value)) RaiseCompileError(15, Name);
  expr_->Clear();
}

// The caller chooses the error for a name that is unknown and the one for a name that is known but
// no type. Signature passes 23 for both when it reads a parameter's type.
TBaseType* TZefaDelphiCompiler::TypeName(int NotDeclared, int NotType) {
  const std::string name = parser_->ReadIdent();
  TBaseID* id = module_->FindIdentifier(name);
  if (!id) RaiseCompileError(NotDeclared, name);
  if (id->IDKind != idType) RaiseCompileError(NotType);
  return id->Type;
}

void TZefaDelphiCompiler::TypeDecl(const std::string& Name) {
  parser_->ExpectSymbol("=");
  parser_->NextToken();
  TBaseType* type = nullptr;
  if (parser_->TokenKind == ttSymbol && parser_->TokenText == "(") {
    type = EnumType(Name);
  } else if (parser_->TokenKind == ttIdentifier) {
    if (IsWord("ARRAY")) {
      type = ArrayType();
    } else if (IsWord("RECORD")) {
      type = RecordType(Name);
    } else if (IsWord("CLASS")) {
      type = ClassType(Name);
    } else {
      TBaseID* id = module_->FindIdentifier(parser_->TokenText);
      parser_->ExpectSymbol(";");
      // A name that is no type declares nothing.
      if (!id || id->IDKind != idType) return;
      // An alias makes no new type: after `TYPE A = INTEGER;` both names lead to the same object.
      // Types are compared by pointer in this compiler, so A and INTEGER count as equal in headers
      // and accessors.
      type = id->Type;
    }
  } else {
    RaiseCompileError(14);
  }
  if (!type) return;
  // The name is entered after the type has been read, so a record or class body cannot yet refer
  // to the type being declared.
  if (!module_->AddTypeName(Name, type)) RaiseCompileError(15, Name);
}

TBaseType* TZefaDelphiCompiler::EnumType(const std::string&) {
  // Added first: its values are constants of it.
  auto* type = static_cast<TEnumeratedType*>(AddType(std::make_unique<TEnumeratedType>(0)));
  int count = 0;
  for (;;) {
    const std::string value = parser_->ReadIdent();
    // An ordinal is kept in a single byte, which leaves room for 0 to 255; a 257th name gives
    // error 17. `(Red, Green, Blue)` stores the bytes 0, 1 and 2 and leaves HighestOrdinal at 2.
    if (count == 256) RaiseCompileError(17);
    if (!module_->AddConstant(value, type, std::string(1, static_cast<char>(count)))) RaiseCompileError(15, value);
    type->HighestOrdinal = static_cast<uint8_t>(count);
    ++count;
    parser_->NextToken();
    if (parser_->TokenKind == ttSymbol && parser_->TokenText == ")") break;
    if (parser_->TokenKind != ttSymbol || parser_->TokenText != ",") RaiseCompileError(2, ")");
  }
  parser_->ExpectSymbol(";");
  return type;
}

// The closing semicolon is consumed in each form: by EnumType, by this method after a type name,
// and for an array by the nested VarType call that reads its element. Callers must not expect it
// again. Null means that the name was no type.
TBaseType* TZefaDelphiCompiler::VarType() {
  parser_->NextToken();
  if (parser_->TokenKind == ttSymbol && parser_->TokenText == "(") return EnumType({});
  if (parser_->TokenKind != ttIdentifier) RaiseCompileError(14);
  if (IsWord("ARRAY")) return ArrayType();
  TBaseID* id = module_->FindIdentifier(parser_->TokenText);
  parser_->ExpectSymbol(";");
  // A name that is no type declares nothing.
  return id && id->IDKind == idType ? id->Type : nullptr;
}

// Adds one dimension, given either as the name of an ordinal type, which supplies both bounds, or
// as two constant expressions around `..`.
void TZefaDelphiCompiler::Range(TArrayType& Array) {
  parser_->NextToken();
  if (parser_->TokenKind == ttIdentifier) {
    TBaseID* id = module_->FindIdentifier(parser_->TokenText);
    if (id && id->IDKind == idType && IsOrdinalKind(id->Type)) {
      TBaseType* t = id->Type;
      int32_t low = 0, high = 0;
      if (t->StructKind == skEnum) {
        high = static_cast<TEnumeratedType*>(t)->HighestOrdinal;
      } else if (auto* s = dynamic_cast<TSimpleType*>(t)) {
        low = s->Low;
        high = s->High;
        // A BOOLEAN type with no range of its own has both bounds at 0; it gets 0 to 1 here so
        // that both values have an element.
        if (low == 0 && high == 0) high = t->TypeKind == tkBol ? 1 : 0;
      }
      if (low < 0) RaiseCompileError(19);
      Array.AddDimension(low, high, t);
      return;
    }
  }
  // The token did not name an ordinal type. It may be a number or a named constant that starts the
  // lower bound, so it goes back to be parsed as part of an expression.
  parser_->PushBack = true;
  int32_t bounds[2];
  TBaseType* types[2];
  for (int k = 0; k < 2; ++k) {
    if (k == 0)
      expr_->Parse({".."}, true);
    else
      expr_->Parse({",", "]"}, true);
    const TCodeListItem* c = expr_->Result();
    if (!c || expr_->CodeList().size() != 1 || !TExpression::OrdinalOf(*c, bounds[k]) || !IsOrdinalKind(c->Type))
      RaiseCompileError(19);
    // Saved before Clear, because c points to an item of the expression that is being emptied.
    types[k] = c->Type;
    expr_->Clear();
    if (k == 0) parser_->ExpectSymbol("..");
  }
  // The bounds must share the same type object, so a range from a number to a character is
  // refused. Equal bounds are allowed: `5..5` passes both this check and the order check below.
  if (types[0] != types[1]) RaiseCompileError(16);
  // Stored bounds have no form for negative numbers.
  if (bounds[0] < 0 || bounds[1] < 0) RaiseCompileError(19);
  if (bounds[1] < bounds[0]) RaiseCompileError(20);
  Array.AddDimension(bounds[0], bounds[1], types[0]);
}

TBaseType* TZefaDelphiCompiler::ArrayType() {
  auto array = std::make_unique<TArrayType>(nullptr);
  parser_->ExpectSymbol("[");
  for (;;) {
    Range(*array);
    parser_->NextToken();
    if (parser_->TokenKind == ttSymbol && parser_->TokenText == "]") break;
    if (parser_->TokenKind != ttSymbol || parser_->TokenText != ",") RaiseCompileError(2, "]");
  }
  parser_->ExpectName("OF");
  Nest();
  TBaseType* element = VarType();
  Unnest();
  if (!element) RaiseCompileError(14);
  // The product is checked after each dimension. It is then at most kMaxArrayBytes before the next
  // int32_t length is applied, so the 64-bit product cannot overflow. With a 4-byte element and
  // lengths 3 and 5 it goes from 4 to 12 to 60.
  int64_t size = std::max(0, element->GetSize());
  for (int i = 0; i < array->DimCount(); ++i) {
    size *= array->DimLength(i);
    if (size > kMaxArrayBytes) RaiseCompileError(21);
  }
  array->ElementType = element;
  // Larger types than the interpreter can address are refused as well.
  if (element->GetSize() < 0) RaiseCompileError(21);
  TBaseType* t = AddType(std::move(array));
  if (t->GetSize() < 0) RaiseCompileError(21);
  if (Listing) Listing->NewArray(*static_cast<TArrayType*>(t));
  return t;
}

// Reads `Name: Type;` fields up to `END Name;`. A field is looked for before END is tested, so no
// field can be called END.
TBaseType* TZefaDelphiCompiler::RecordType(const std::string& Name) {
  auto record = std::make_unique<TRecordType>();
  int64_t size = 0;
  for (;;) {
    const std::string field = parser_->ReadIdent();
    if (Upper(field) == "END") break;
    parser_->ExpectSymbol(":");
    Nest();
    TBaseType* t = VarType();
    Unnest();
    // VarType found no type under that name: the field is left out and takes no space in the
    // record.
    if (!t) continue;
    // The sum is kept in 64 bits and tested before the field is added, so too large a record ends
    // in error 21 at the field that passes the limit.
    size += std::max(0, t->GetSize());
    if (size > kMaxArrayBytes) RaiseCompileError(21);
    record->AddField(field, t);
  }
  parser_->ExpectName(Name);
  parser_->ExpectSymbol(";");
  TBaseType* t = AddType(std::move(record));
  if (t->GetSize() < 0) RaiseCompileError(21);
  return t;
}

TBaseType* TZefaDelphiCompiler::ClassType(const std::string& Name) {
  TClassType* parent = nullptr;
  parser_->NextToken();
  if (parser_->TokenKind == ttSymbol) {
    if (parser_->TokenText != "(") RaiseCompileError(2, "(");
    const std::string pname = parser_->ReadIdent();
    TBaseID* id = module_->FindIdentifier(pname);
    if (!id || id->IDKind != idType || !id->Type || id->Type->StructKind != skClass) RaiseCompileError(43);
    parent = static_cast<TClassType*>(id->Type);
    parser_->ExpectSymbol(")");
  } else {
    parser_->PushBack = true;
    // Without a written parent the class descends from TClass if that name is known as a class.
    // Otherwise parent stays null and the class has no ancestor.
    TBaseID* id = module_->FindIdentifier("TClass");
    if (id && id->IDKind == idType && id->Type && id->Type->StructKind == skClass)
      parent = static_cast<TClassType*>(id->Type);
  }
  auto cls = std::make_unique<TClassType>(parent, Name);
  // Stands for public, with 0 for private and 1 for protected. Members are public until a
  // visibility word appears, and that word holds until the next one.
  uint8_t visibility = 2;
  for (;;) {
    parser_->NextToken();
    if (parser_->TokenKind != ttIdentifier) RaiseCompileError(1);
    const std::string word = parser_->UpperText, written = parser_->TokenText;
    if (word == "END") break;
    if (word == "PRIVATE" || word == "PROTECTED" || word == "PUBLIC") {
      visibility = word == "PRIVATE" ? 0 : word == "PROTECTED" ? 1 : 2;
    } else if (word == "FUNCTION") {
      const std::string method = parser_->ReadIdent();
      auto* ft = static_cast<TFuncType*>(AddType(Signature()));
      cls->AddMethod(method, ft, 0, visibility);
      const std::string full = Name + "." + method;
      // The method is also entered as a function, under `Class.Method`. FunctionDecl builds the
      // same full name when the body comes and finds this header; level 1 marks it as declared
      // without a body.
      TFuncID* f = module_->AddFunction(full, ft);
      if (!f) RaiseCompileError(29, full);
      f->DefineLevel = 1;
    } else if (word == "PROPERTY") {
      const std::string prop = parser_->ReadIdent();
      parser_->ExpectSymbol(":");
      TBaseType* type = TypeName(22, 23);
      // Hold the indexes of the accessor members, with 0 for one not given. A nonzero value makes
      // a second READ or WRITE an error.
      int32_t read = 0, write = 0;
      for (;;) {
        parser_->NextToken();
        // Words other than READ and WRITE are passed over below, so without this test a property
        // missing its semicolon would keep the loop running at the end of the text.
        if (parser_->TokenKind == ttEndOfText) RaiseCompileError(2, ";");
        if (parser_->TokenKind == ttSymbol && parser_->TokenText == ";") break;
        const bool isRead = IsWord("READ"), isWrite = IsWord("WRITE");
        if (!isRead && !isWrite) continue;
        if (isRead && read) RaiseCompileError(46);
        if (isWrite && write) RaiseCompileError(47);
        const std::string accessor = parser_->ReadIdent();
        int index;
        TStructureMember* member;
        int32_t offset;
        // The lookup runs on the class as read so far, so an accessor must be declared before the
        // property that uses it. A property cannot serve as an accessor.
        if (!cls->TStructureType::FindMember(accessor, index, member, offset) ||
            member->MemberKind == mkProperty)
          RaiseCompileError(22, accessor);
        // A method used as reader takes no parameters and returns the property's type; one used as
        // writer takes a single parameter of that type and returns nothing. Types must be the same
        // object.
        if (member->MemberKind == mkMethod) {
          auto* ft = static_cast<TFuncType*>(member->Type);
          if (isRead) {
            if (ft->ResultType != type) RaiseCompileError(48);
            if (ft->ParamCount() != 0) RaiseCompileError(49);
          } else {
            if (ft->ParamCount() != 1) RaiseCompileError(51);
            if (ft->Params[0].Type != type) RaiseCompileError(50);
            if (ft->ResultType) RaiseCompileError(52);
          }
        }
        (isRead ? read : write) = index;
      }
      cls->AddProperty(prop, type, read, write, visibility);
    } else {
      parser_->ExpectSymbol(":");
      Nest();
      TBaseType* t = VarType();
      Unnest();
      if (t) cls->AddField(written, t, visibility);
    }
  }
  parser_->ExpectName(Name);
  parser_->ExpectSymbol(";");
  TBaseType* t = AddType(std::move(cls));
  t->GetSize();
  return t;
}

void TZefaDelphiCompiler::VarDecl(const std::string& FirstName, std::vector<TFreeEntry>* Frees) {
  std::vector<std::string> names{FirstName};
  for (;;) {
    parser_->NextToken();
    if (parser_->TokenKind == ttSymbol && parser_->TokenText == ":") break;
    if (parser_->TokenKind != ttSymbol || parser_->TokenText != ",") RaiseCompileError(2, ":");
    names.push_back(parser_->ReadIdent());
  }
  // The names are collected first because their common type comes last. If that type is unknown,
  // none of the names is declared.
  TBaseType* type = VarType();
  if (!type) return;
  if (type->GetSize() < 0) RaiseCompileError(21);
  for (const std::string& n : names) {
    TVarID* v = module_->AddVariable(n, type);
    if (!v) RaiseCompileError(15, n);
    // The data area must fit the interpreter's address space.
    if (module_->Scope() == module_->ModuleScope() && module_->Scope()->NextOffset >= int64_t{kMaxRegionSize})
      RaiseCompileError(21);
    // Queues the variable for the frees emitted at the end of its function or module. Variables of
    // a class type are left out, so no free is emitted here for the objects they refer to.
    if (type->StructKind != skClass && type->NeedsFinalize() && Frees) Frees->push_back({type, v->Address});
  }
}

// ---- Functions ----

std::unique_ptr<TFuncType> TZefaDelphiCompiler::Signature() {
  auto ft = std::make_unique<TFuncType>(nullptr);
  parser_->NextToken();
  auto symbol = [&](const char* S) { return parser_->TokenKind == ttSymbol && parser_->TokenText == S; };
  if (symbol("(")) {
    for (;;) {
      parser_->NextToken();
      bool isVar = false;
      if (IsWord("VAR")) {
        isVar = true;
        parser_->NextToken();
      }
      if (parser_->TokenKind != ttIdentifier) RaiseCompileError(1);
      // Marks where the current group starts, so that the type and default reach that group alone.
      // In `(A, B: INTEGER; VAR C)` it is 0 for A and B and 2 for C.
      const size_t first = ft->Params.size();
      ft->AddParam(parser_->TokenText, isVar ? 1 : 0);
      parser_->NextToken();
      while (symbol(",")) {
        ft->AddParam(parser_->ReadIdent(), isVar ? 1 : 0);
        parser_->NextToken();
      }
      if (ft->Params.size() > 255) RaiseCompileError(36, "Too many parameters.");
      if (symbol(":")) {
        TBaseType* t = TypeName(23, 23);
        for (size_t i = first; i < ft->Params.size(); ++i) ft->Params[i].Type = t;
        parser_->NextToken();
        if (IsWord("DEFAULT")) {
          // A default belongs to a parameter passed by value; with VAR it gives error 30.
          if (isVar) RaiseCompileError(30);
          expr_->Parse({";", ")"}, true);
          if (expr_->CodeList().size() != 1) RaiseCompileError(10, parser_->TokenText);
          const TCodeListItem& c = *expr_->Result();
          if (c.Kind != ikConstant || !c.Type || (c.Type->StructKind != skSimple && c.Type->StructKind != skEnum))
            RaiseCompileError(9);
          std::string bytes;
          if (!TExpression::ConstantBytes(c, t, bytes)) RaiseCompileError(6);
          // Position 0 means "no default": nothing is stored there.
          if (code_->Length() == 0) code_->EmitOp(opNop);
          const int32_t at = code_->Length();
          // The bytes, converted to the parameter's type, are placed in the code itself and found
          // by their position. Parameters of one group share the same copy.
          code_->Append(bytes.data(), static_cast<int32_t>(bytes.size()));
          for (size_t i = first; i < ft->Params.size(); ++i) ft->Params[i].DefaultPos = at;
          expr_->Clear();
          parser_->NextToken();
        }
      } else {
        // An untyped parameter is accepted only with VAR.
        if (!isVar) RaiseCompileError(31);
        if (!symbol(";") && !symbol(")")) RaiseCompileError(2, ":");
      }
      if (symbol(")")) break;
      if (!symbol(";")) RaiseCompileError(2, ")");
    }
    parser_->NextToken();
  }
  if (symbol(":")) {
    ft->ResultType = TypeName(22, 23);
    parser_->NextToken();
  }
  if (!symbol(";")) RaiseCompileError(2, ";");
  return ft;
}

bool TZefaDelphiCompiler::SameHeader(const TFuncType* Old, const TFuncType* New) const {
  if (!Old) return false;
  if (Old->ResultType != New->ResultType) return false;
  // A body may repeat the header without its parameters. For a function declared as `F(A:
  // INTEGER): BOOLEAN`, the header `F: BOOLEAN;` matches, while `F;` fails above because the
  // result type differs.
  if (New->ParamCount() == 0) return true;
  if (Old->ParamCount() != New->ParamCount()) return false;
  for (int i = 0; i < New->ParamCount(); ++i) {
    const TFuncParam &a = Old->Params[static_cast<size_t>(i)], &b = New->Params[static_cast<size_t>(i)];
    // Each header writes its own copy of a default: both have one or neither.
    if (!Same(a.Name, b.Name) || a.Type != b.Type || a.VarFlag != b.VarFlag ||
        (a.DefaultPos != 0) != (b.DefaultPos != 0))
      return false;
  }
  return true;
}

// In the definition section this records a header and stops. Later it either completes a header of
// the same name in the current scope or, finding none, declares the function and reads its body at
// once.
void TZefaDelphiCompiler::FunctionDecl() {
  Nest();
  std::string name = parser_->ReadIdent();
  TClassType* cls = nullptr;
  parser_->NextToken();
  if (parser_->TokenKind == ttSymbol && parser_->TokenText == ".") {
    TBaseID* id = module_->FindIdentifier(name);
    if (!id) RaiseCompileError(22, name);
    if (id->IDKind != idType) RaiseCompileError(23);
    if (!id->Type || id->Type->StructKind != skClass) RaiseCompileError(43);
    cls = static_cast<TClassType*>(id->Type);
    // Uses the class's own name, not the word in the source, so the full name is the one ClassType
    // registered even when the class is named through an alias.
    name = cls->ClassName + "." + parser_->ReadIdent();
  } else {
    parser_->PushBack = true;
  }
  std::unique_ptr<TFuncType> header = Signature();
  if (Listing) Listing->FunctionHeader(name, header.get());
  TFuncID* f = nullptr;
  TFuncType* ft = nullptr;
  TBaseID* existing = definition_ ? nullptr : module_->Scope()->IDs.Find(name);
  if (definition_ || !existing) {
    if (module_->Scope()->IDs.Find(name)) RaiseCompileError(29, name);
    ft = static_cast<TFuncType*>(AddType(std::move(header)));
    f = module_->AddFunction(name, ft);
    if (!f) RaiseCompileError(29, name);
    f->DefineLevel = 1;
    if (definition_) {
      Unnest();
      return;
    }
  } else {
    if (existing->IDKind != idFunc) RaiseCompileError(15, name);
    f = static_cast<TFuncID*>(existing);
    ft = dynamic_cast<TFuncType*>(f->Type);
    // The new header is compared and then dropped. The body is compiled with the stored type, so
    // the parameters and default positions of the first header are the ones in force.
    if (!SameHeader(ft, header.get())) RaiseCompileError(44);
    if (f->DefineLevel >= 2) RaiseCompileError(29, name);
  }
  // Set before the body is read; a later declaration with a body for the same entry meets level 2
  // and gives error 29.
  f->DefineLevel = 2;
  parser_->NextToken();
  if (IsWord("EXTERNAL")) {
    parser_->ExpectSymbol(";");
    NativeStub(f, ft, cls != nullptr, name);
  } else {
    parser_->PushBack = true;
    FunctionBody(f, ft, cls, name);
  }
  Unnest();
}

// Emits a small script function that passes its arguments on to an external routine. It has no
// variables, so its frame size is patched to 0. SELF is loaded first, then the parameters in
// order, VAR ones by EmitLoadVar and the others by size.
void TZefaDelphiCompiler::NativeStub(TFuncID* Function, TFuncType* Type, bool IsMethod, const std::string& FullName) {
  code_->PlaceLabel(Function->Label);
  const int32_t enter = code_->EmitEnter();
  code_->PatchIndex(0, enter);
  const int32_t n = Type->ParamCount();
  if (IsMethod) code_->EmitLoadData(Slot(n), 4);
  for (int32_t i = 0; i < n; ++i) {
    const TFuncParam& p = Type->Params[static_cast<size_t>(i)];
    const TAddress slot = Type->ParamAddress(i);
    if (p.VarFlag)
      code_->EmitLoadVar(slot);
    else
      code_->EmitLoadData(slot, p.Type ? std::max(0, p.Type->GetSize()) : 4);
  }
  int32_t at;
  if (Type->ResultType) {
    // An object result is a reference, stored as one.
    const uint8_t kind = Type->ResultType->StructKind == skClass ? uint8_t{tkPtr} : Type->ResultType->TypeKind;
    // The result slot lies behind the parameters and SELF. With two parameters, a plain function
    // has its result at 12 + 8 = 20; in a method SELF takes 20 and the result moves to 24.
    at = code_->EmitCallExternalFunc(kind, Slot(n + (IsMethod ? 1 : 0)));
  } else {
    at = code_->EmitCallExternalProc();
  }
  Function->ExternalSlot = at;
  module_->AddExternal(Upper(FullName), at);
  // The count covers 4 bytes for each parameter and 4 more for SELF, so a method with two
  // parameters gives 12.
  code_->EmitReturn(4 * n + (IsMethod ? 4 : 0), Type->ResultType != nullptr);
}

// Order matters here: the scope and names come first, then local declarations, and only then the
// label and the code. The context lives on this call's stack and function_ points to it, so the
// outer one must be restored before returning.
void TZefaDelphiCompiler::FunctionBody(TFuncID* Function, TFuncType* Type, TClassType* Class,
                                       const std::string& FullName) {
  TFunctionContext context;
  TFunctionContext* outer = function_;
  module_->PushScope();
  TScopeManager* scope = module_->Scope();
  context.Scope = scope;
  function_ = &context;
  expr_->SetFunctionScope(scope);
  const int32_t n = Type->ParamCount();
  auto declareAt = [&](const std::string& Name, int32_t Offset, TBaseType* T) {
    if (!scope->IDs.Add(std::make_unique<TVarID>(Name, 0, Offset, T))) RaiseCompileError(15, Name);
  };
  if (Type->ResultType) declareAt("RESULT", 12 + 4 * n + (Class ? 4 : 0), Type->ResultType);
  if (Class) declareAt("SELF", 12 + 4 * n, Class);
  std::vector<std::pair<const TFuncParam*, TVarID*>> copies;
  for (int32_t i = 0; i < n; ++i) {
    const TFuncParam& p = Type->Params[static_cast<size_t>(i)];
    // VAR and untyped parameters use the caller's slot directly. The others get a local variable
    // that the entry code fills, so assigning to them leaves the argument alone, and copies that
    // need finalizing are queued for the frees.
    if (p.VarFlag || !p.Type) {
      declareAt(p.Name, Type->ParamAddress(i).Offset, p.Type);
    } else {
      TVarID* v = scope->AddVariable(p.Name, p.Type);
      if (!v) RaiseCompileError(15, p.Name);
      copies.emplace_back(&p, v);
      if (p.Type->StructKind != skClass && p.Type->NeedsFinalize()) context.Frees.push_back({p.Type, v->Address});
    }
  }
  // Declarations up to BEGIN.
  TDecl open = declNone;
  for (;;) {
    parser_->NextToken();
    if (parser_->TokenKind != ttIdentifier) RaiseCompileError(2, "BEGIN");
    const std::string w = parser_->UpperText;
    if (w == "BEGIN") break;
    if (w == "CONST") {
      open = declConst;
    } else if (w == "TYPE") {
      open = declType;
    } else if (w == "VAR") {
      open = declVar;
    } else if (w == "FUNCTION") {
      // A nested function's code is emitted at this point. The enclosing function's label is
      // placed after all declarations, so its entry lies behind that code and does not run into
      // it.
      FunctionDecl();
      expr_->SetFunctionScope(scope);
      function_ = &context;
      open = declNone;
    } else {
      if (open == declNone) RaiseCompileError(2, "BEGIN");
      parser_->PushBack = true;
      Declaration(open, &context.Frees);
    }
  }
  context.FrameBase = scope->NextOffset;
  context.Temps = 0;
  code_->PlaceLabel(Function->Label);
  const bool isMain = Same(FullName, "MAIN");
  if (isMain) module_->StartPos = Function->Label.Position;
  const int32_t enter = code_->EmitEnter();
  for (const auto& [p, v] : copies) {
    // The pointer's distance from the start of Params gives the parameter's index. This relies on
    // Params staying unchanged since copies was filled.
    const TAddress from = Type->ParamAddress(static_cast<int>(p - Type->Params.data()));
    if (p->Type->TypeKind == tkStr) {
      if (p->DefaultPos)
        code_->EmitCopyParamStrDef(from, v->Address, p->DefaultPos);
      else
        code_->EmitCopyParamStr(from, v->Address);
    } else {
      const int32_t size = std::max(0, p->Type->GetSize());
      if (p->DefaultPos)
        code_->EmitCopyParamDataDef(size, from, v->Address, p->DefaultPos);
      else
        code_->EmitCopyParamData(size, from, v->Address);
    }
  }
  Statements({"END"});
  parser_->NextToken();  // END
  parser_->ExpectName(FullName);
  parser_->ExpectSymbol(";");
  for (const TFreeEntry& f : context.Frees) expr_->EmitFree(f.Address, f.Type);
  // EmitEnter came before the statements, when the need for temporaries was not yet known. The
  // final size is filled in now: 24 bytes of variables and 8 of temporaries give 32.
  code_->PatchIndex(context.FrameBase + context.Temps, enter);
  if (Listing) Listing->UpdateEnter(enter, context.FrameBase + context.Temps);
  // MAIN is the module's start position, so it ends the run where other functions return to their
  // caller.
  if (isMain)
    code_->EmitTerminate();
  else
    code_->EmitReturn(4 * n + (Class ? 4 : 0), Type->ResultType != nullptr);
  function_ = outer;
  // The expression compiler has to let go of this scope before PopScope removes it.
  expr_->SetFunctionScope(outer ? outer->Scope : nullptr);
  module_->PopScope();
}

// Unregistering first means that a repeated call does not add the compiler a second time.
void RegisterDelphiCompiler() {
  const TCompilerClass c = CompilerClassOf<TZefaDelphiCompiler>();
  UnregisterCompiler(c);
  RegisterCompiler(c);
}

void InitZFLDCompUnit() { RegisterProc("ZFCL", RegisterDelphiCompiler); }

}  // namespace zefa
