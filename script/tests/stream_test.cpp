// The compiled module stream format: byte examples, round trips, and
// images that must be refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/module_manager.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "script/natives.h"
#include "script/tests/script_fixture.h"

namespace zefa {
namespace {

using namespace zefa::testing;
using Bytes = std::vector<uint8_t>;

// The top bits of the first byte give the length: 0 for one byte, 10 for two, 110 for three and
// 111 for four. That leaves 7, 14, 21 and 29 bits for the value, high byte first. So 16383 still
// fits two bytes as BF FF, while 16384 (0x4000) needs a fifteenth bit and becomes C0 40 00. The
// cases sit on both sides of each change of length.
TEST(ScriptStream, IndexForms) {
  const struct {
    int64_t value;
    Bytes bytes;
  } cases[] = {{0, {0x00}},
               {127, {0x7F}},
               {128, {0x80, 0x80}},
               {16383, {0xBF, 0xFF}},
               {16384, {0xC0, 0x40, 0x00}},
               {2097151, {0xDF, 0xFF, 0xFF}},
               {2097152, {0xE0, 0x20, 0x00, 0x00}},
               {536870911, {0xFF, 0xFF, 0xFF, 0xFF}}};
  for (const auto& c : cases) {
    TModuleWriter w;
    w.Index(c.value);
    EXPECT_EQ(w.Bytes, c.bytes) << c.value;
    TModuleReader r(w.Bytes.data(), w.Bytes.size());
    EXPECT_EQ(r.Index(), c.value);
  }
  TModuleWriter w;
  // The longest form holds 29 bits, so 2^29 has no encoding, nor has a negative number. The writer
  // must throw rather than cut the value down.
  EXPECT_THROW(w.Index(-1), EWriteError);
  EXPECT_THROW(w.Index(536870912), EWriteError);
}

// A name is stored as its length and then its characters, and the date as the eight bytes of the
// double as they lie in memory. The one size that is not zero in an empty module is the stack
// size: C0 40 00 is the index form of 16384.
TEST(ScriptStream, EmptyModuleLayout) {
  auto m = MakeOwned<TZCPUModule>();
  m->ModuleName = "E";
  m->CompileDate = 1.5;
  Bytes expected = {1, 'E', 26, 100, 0, 1, 0};
  const double date = 1.5;
  const auto* d = reinterpret_cast<const uint8_t*>(&date);
  expected.insert(expected.end(), d, d + 8);
  // used modules, types, identifiers, data size, code size, stack size,
  // three positions, externals
  expected.insert(expected.end(), {0, 0, 0, 0, 0, 0xC0, 0x40, 0x00, 0, 0, 0, 0});
  EXPECT_EQ(m->SaveToBytes(), expected);
}

// A project whose module manager loads library modules from a folder of
// the test's own.
class ScriptStreamProject : public ::testing::Test {
 protected:
  // The process id and the test name keep the folders of parallel runs apart. SYSTEM.ZFC has to be
  // complete before a test asks the module manager for it; the ofstream is a temporary, so the
  // file is closed at the end of its statement.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("zf-script-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    Bytes sys = BuildSystemModule()->SaveToBytes();
    std::ofstream(folder_ / "SYSTEM.ZFC", std::ios::binary)
        .write(reinterpret_cast<const char*>(sys.data()), static_cast<std::streamsize>(sys.size()));
    // ModuleFolder is static and outlives the fixture, so the old value is kept for TearDown;
    // otherwise later tests would look in a folder that has been deleted.
    saved_ = TZefaModuleManager::ModuleFolder;
    TZefaModuleManager::ModuleFolder = folder_.string();
    project_ = Create<TZefaProjectManager>(nullptr);
  }
  void TearDown() override {
    // Modules held by a test body are locals and are already gone here, so none of them outlives
    // the project and the SYSTEM module it points to.
    project_->free();
    TZefaModuleManager::ModuleFolder = saved_;
    std::filesystem::remove_all(folder_);
  }
  TZCPUModule* System() { return dynamic_cast<TZCPUModule*>(project_->ModuleManager()->GetModule("SYSTEM")); }
  TOwned<TZCPUModule> Read(const Bytes& b) {
    return TOwned<TZCPUModule>(TZCPUModule::CreateFromBytes(b.data(), b.size(), project_, nullptr));
  }
  // Returns the message of the refusal, or "" when the image was accepted, so a comparison with an
  // expected message also fails if nothing was thrown.
  std::string ReadError(const Bytes& b) {
    try {
      Read(b);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  // A module with every type, member and identifier kind, using SYSTEM.
  TOwned<TZCPUModule> Rich() {
    TZCPUModule* sys = System();
    auto m = MakeOwned<TZCPUModule>();
    m->ModuleName = "RICH";
    m->CompileDate = 46000.25;
    m->Project = project_;
    // SYSTEM becomes entry 1 of the used modules; the types below refer to its INTEGER, STRING and
    // TClass.
    m->AppendUsedModule(sys);
    TBaseType* integer = sys->FindType("INTEGER");
    TBaseType* str = sys->FindType("STRING");
    auto* tclass = static_cast<TClassType*>(sys->FindType("TClass"));
    TBaseType* small = m->AddType(std::make_unique<TSimpleType>(tkSml, -5, 5));
    TBaseType* colour = m->AddType(std::make_unique<TEnumeratedType>(2));
    auto arr = std::make_unique<TArrayType>(str);
    arr->AddDimension(1, 3, integer);
    TBaseType* names = m->AddType(std::move(arr));
    auto rec = std::make_unique<TRecordType>();
    rec->AddField("Name", str);
    rec->AddField("Count", integer);
    TBaseType* pair = m->AddType(std::move(rec));
    auto fn = std::make_unique<TFuncType>(integer);
    fn->AddParam("A", 0).Type = integer;
    // The reference points into the function type's parameters, so it is filled in before anything
    // else is added and before fn is moved into the module.
    TFuncParam& b = fn->AddParam("B", 1);
    b.Type = str;
    b.DefaultPos = 3;
    auto* fnType = static_cast<TFuncType*>(m->AddType(std::move(fn)));
    auto* cls = static_cast<TClassType*>(m->AddType(std::make_unique<TClassType>(tclass, "TThing")));
    cls->AddField("Tag", integer, 1);
    cls->AddMethod("Run", fnType, 3, 2);
    cls->AddProperty("Size", integer, 1, 2, 2);
    m->AddTypeName("TSmall", small);
    m->AddTypeName("TColour", colour);
    m->AddTypeName("TThing", cls);
    // Variables are packed in order of declaration: P takes 8 bytes at 0, Names 3 * 4 bytes at 8
    // and ParamString 4 bytes at 20, so NextOffset ends at 24.
    m->AddVariable("P", pair);
    m->AddVariable("Names", names);
    m->AddVariable("ParamString", str);
    // The length is given because the value contains zero bytes; built from the bare literal, the
    // string would end after the first byte. The four bytes are the integer 10, low byte first.
    m->AddConstant("Ten", integer, std::string("\x0A\0\0\0", 4));
    m->AddConstant("Hello", str, "hello");
    TCodeManager code(16, m.get());
    // Twelve bytes of code are enough for the positions set below, the highest being 10, and for
    // the four-byte native slot at 4..7. The refusal tests depend on this length.
    for (int i = 0; i < 12; ++i) code.EmitByte(opNop);
    code.Trim();
    TFuncID* f = m->AddFunction("DOIT", fnType);
    f->Label.Position = 2;
    f->ExternalSlot = 4;
    m->Scope()->AddMethod("TThing.Run", fnType)->Label.Position = 8;
    m->Scope()->AddOperator("+", 13);
    m->AddExternal("DoIt", 4);
    // The data area is sized only after the last variable has been added, so it ends exactly where
    // ParamString does. One byte less makes the image invalid.
    m->SetDataSize(m->Scope()->NextOffset);
    m->StartPos = 8;
    m->CreationPos = 9;
    m->DestructionPos = 10;
    return m;
  }

  std::filesystem::path folder_;
  std::string saved_;
  TZefaProjectManager* project_ = nullptr;
};

TEST_F(ScriptStreamProject, GeneratedSystemListsItsNames) {
  TZCPUModule* sys = System();
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(sys->ModuleName, "SYSTEM");
  const struct {
    const char* name;
    uint8_t kind;
  } types[] = {{"BOOLEAN", tkBol}, {"INTEGER", tkInt}, {"EXTENDED", tkExt}, {"CURRENCY", tkCur},
               {"CHAR", tkChr},    {"STRING", tkStr},  {"BYTE", tkByt},     {"SHORTINT", tkSht},
               {"SMALLINT", tkSml}, {"WORD", tkWrd},   {"SINGLE", tkSng},   {"DOUBLE", tkDbl}};
  for (const auto& t : types) EXPECT_EQ(sys->FindType(t.name)->TypeKind, t.kind) << t.name;
  EXPECT_EQ(sys->FindType("TClass")->StructKind, skClass);
  for (const TOperatorName& op : kSystemOperators) {
    auto* id = dynamic_cast<TOpID*>(sys->FindIdentifier(op.Name));
    ASSERT_NE(id, nullptr) << op.Name;
    EXPECT_EQ(id->OpKind, op.Code) << op.Name;
  }
  auto* t = dynamic_cast<TConstID*>(sys->FindIdentifier("TRUE"));
  ASSERT_NE(t, nullptr);
  // A BOOLEAN constant is kept as its single byte, not widened to an integer.
  EXPECT_EQ(t->Value, std::string(1, '\1'));
  EXPECT_NE(dynamic_cast<TFuncID*>(sys->FindIdentifier("ORD")), nullptr);
}

TEST_F(ScriptStreamProject, WriteReadWriteIsByteIdentical) {
  // Comparing the second image with the first covers the fields that have no check of their own
  // below: a field lost or changed in reading would alter the bytes written again.
  const Bytes first = Rich()->SaveToBytes();
  auto again = Read(first);
  EXPECT_EQ(again->SaveToBytes(), first);
  // The tables came back with their meaning.
  auto* p = dynamic_cast<TVarID*>(again->FindIdentifier("P"));
  ASSERT_NE(p, nullptr);
  // A string handle of 4 bytes and an integer of 4, so the record type was rebuilt with both
  // fields.
  EXPECT_EQ(p->Type->GetSize(), 8);
  auto* thing = dynamic_cast<TClassType*>(again->FindType("TThing"));
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(thing->Parent, System()->FindType("TClass"));
  EXPECT_EQ(thing->InstanceSize(), 4 + 4);  // Tag and the property's value
  EXPECT_EQ(again->UsedModule(1), System());
}

TEST_F(ScriptStreamProject, NativeSlotsAreZeroInTheStreamAndBoundInMemory) {
  auto m = Rich();
  // The native has to be registered before the externals are bound, under the module's name and
  // the function's. Binding then fills the four bytes at ExternalSlot 4 with a value that is not
  // zero.
  TNativeTable::Instance().Register("RICH", "DOIT", [](TNativeCall&) {});
  BindModuleExternals(m.get());
  uint32_t slot;
  std::memcpy(&slot, m->Code.data() + 4, 4);
  EXPECT_NE(slot, 0u);
  const Bytes image = m->SaveToBytes();
  // The slot is read from the same module again, because writing zeros to the image must happen
  // without clearing the code in memory.
  std::memcpy(&slot, m->Code.data() + 4, 4);
  EXPECT_NE(slot, 0u) << "saving must not unbind the module";
  auto again = Read(image);
  std::memcpy(&slot, again->Code.data() + 4, 4);
  EXPECT_EQ(slot, 0u);
}

TEST_F(ScriptStreamProject, EmptyUsedEntriesKeepTheirPlace) {
  // A freed used module leaves an empty entry; the image keeps it, so the
  // index of SYSTEM after it stays 2.
  auto m = Rich();
  auto other = MakeOwned<TZCPUModule>();
  m->AppendUsedModule(other.get());
  // Appending does not merge duplicates: SYSTEM is now entry 1 and entry 3, with the other module
  // between them as entry 2. Closing the gap left at 2 would shift the later index, and references
  // made through 3 would miss.
  m->AppendUsedModule(System());
  m->UsedModuleFreed(other.get(), nullptr);
  EXPECT_EQ(m->UsedModule(2), nullptr);
  EXPECT_EQ(m->UsedModule(3), System());
  auto again = Read(m->SaveToBytes());
  EXPECT_EQ(again->UsedModuleCount(), 3);
  EXPECT_EQ(again->UsedModule(2), nullptr);
  EXPECT_EQ(again->UsedModule(3), System());
}

TEST_F(ScriptStreamProject, ForwardReferencesKeepTheirNameUntilResolved) {
  auto m = Rich();
  auto item = MakeOwned<TZCPUModule>();
  item->ModuleName = "Report1";
  // Having a ProjectItem makes this a reference that reading leaves open: the entry comes back
  // null but keeps its name, which is why saving it again gives the same bytes.
  item->ProjectItem = project_;  // belongs to a project item
  m->AppendUsedModule(item.get());
  const Bytes image = m->SaveToBytes();
  auto again = Read(image);
  EXPECT_EQ(again->UsedModule(2), nullptr);
  EXPECT_EQ(again->SaveToBytes(), image);
  again->ResolveModuleRefs();  // no item of that name: the entry stays empty
  EXPECT_EQ(again->UsedModule(2), nullptr);
}

TEST_F(ScriptStreamProject, InitModuleDataPointsVariablesAtTheItemAndItsComponents) {
  TZCPUModule* sys = System();
  auto m = MakeOwned<TZCPUModule>();
  m->AppendUsedModule(sys);
  m->AddVariable("Project1", sys->FindType("TClass"));
  m->AddVariable("Text1", sys->FindType("TClass"));
  // The two object variables before it take 4 bytes each, so Count lies at offset 8, where it is
  // read back below.
  m->AddVariable("Count", sys->FindType("INTEGER"));  // a component's name, but no object variable
  m->SetDataSize(m->Scope()->NextOffset);
  project_->SetName("Project1");
  auto* text = Create<TComponent>(project_);
  text->SetName("Text1");
  Create<TComponent>(project_)->SetName("Count");
  // No variable has this name, so InitModuleData has to pass over the component.
  Create<TComponent>(project_)->SetName("Unknown");
  // The test gives up ownership as the module goes to the project; raw remains for looking at the
  // data afterwards.
  TZCPUModule* raw = m.release();
  project_->SetModule(raw);
  InitModuleData(project_);
  EXPECT_EQ(raw->GetPointerVar("Project1"), project_);
  EXPECT_EQ(raw->GetPointerVar("Text1"), text);
  uint32_t count;
  std::memcpy(&count, raw->DataArea().data() + 8, 4);
  EXPECT_EQ(count, 0u);
}

// Every prefix of a valid image is refused cleanly.
TEST_F(ScriptStreamProject, TruncatedImagesRaiseReadErrors) {
  const Bytes image = Rich()->SaveToBytes();
  // The loop stops one byte short of the full length, since the whole image is valid. Length 0 is
  // included, so an empty buffer must raise EReadError too.
  for (size_t n = 0; n < image.size(); ++n)
    EXPECT_THROW(Read(Bytes(image.begin(), image.begin() + static_cast<long>(n))), EReadError) << n;
}

// Images whose fields leave their bounds. Each is made from a valid image
// by changing one field.
TEST_F(ScriptStreamProject, CraftedImagesAreRefused) {
  // Each call builds a fresh module, so the change made for one case cannot reach another.
  auto image = [&](auto Change) {
    auto m = Rich();
    Change(*m);
    return m->SaveToBytes();
  };
  // The limits come from Rich: 12 bytes of code and 24 of data. A slot at 10 would need bytes
  // 10..13, the positions 13 and 99 lie past 12, and with 23 bytes of data ParamString at 20 loses
  // its last byte.
  const struct {
    const char* what;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"slot past the code", image([](TZCPUModule& m) { m.AddExternal("LATE", 10); }), "native slot past the code"},
      {"start past the code", image([](TZCPUModule& m) { m.StartPos = 13; }), "code position past the code"},
      {"variable past the data", image([](TZCPUModule& m) { m.SetDataSize(m.DataSize() - 1); }),
       "variable past the data area"},
      {"body past the code",
       image([](TZCPUModule& m) { static_cast<TFuncID*>(m.FindIdentifier("DOIT"))->Label.Position = 99; }),
       "code position past the code"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadError(c.bytes), std::string("Invalid compiled module: ") + c.error) << c.what;

  // A used module named like a path never reaches the file system.
  Bytes path = {1, 'X', 26, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4, '.', '.', '/', 'x'};
  // After the name, the fixed bytes and eight bytes of date come one used module and a name of
  // length 4. The name itself is refused, before any attempt to load it.
  EXPECT_EQ(ReadError(path), "Invalid compiled module: invalid used module name \"../x\"");
  // A type reference into the module of a project item cannot be resolved
  // while reading.
  Bytes forward = {1, 'X', 26, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, '+', 'Y', 0, 1, 1, 1, 'V', 1, 1};
  // The '+' before the name marks the module of a project item. The list of types is empty, and
  // the one identifier, V, takes its type from that module, whose entry is still null during
  // reading.
  EXPECT_EQ(ReadError(forward), "Invalid compiled module: type reference to a module that is not loaded");
}

// The file the build writes is the module the generator builds.
TEST(ScriptStream, BuildWritesTheGeneratedSystem) {
  std::ifstream in(std::string(ZF_SCRIPT_MODULES) + "/SYSTEM.ZFC", std::ios::binary);
  // Stops here when the file is absent, so that the failure names the folder instead of showing an
  // empty image that differs.
  ASSERT_TRUE(in) << "SYSTEM.ZFC missing in " << ZF_SCRIPT_MODULES;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Equality of the bytes also requires the generator to be repeatable: whatever it stores, the
  // compile date included, must be the same on each run.
  EXPECT_EQ(file, BuildSystemModule()->SaveToBytes());
}

TEST(ScriptStream, StreamReadLeavesTheStreamAfterTheImage) {
  auto m = MakeOwned<TZCPUModule>();
  m->ModuleName = "S";
  const Bytes image = m->SaveToBytes();
  auto stream = MakeOwned<TMemoryStream>();
  stream->WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  // One byte follows the image, so a reader that takes in too much ends at a position past
  // image.size().
  stream->WriteValue<uint8_t>(0xAB);
  stream->SetPosition(0);
  TOwned<TZCPUModule> again(TZCPUModule::CreateFromStream(stream.get(), nullptr, nullptr));
  EXPECT_EQ(stream->Position(), static_cast<int64_t>(image.size()));
  EXPECT_EQ(again->ModuleName, "S");
}

}  // namespace
}  // namespace zefa
