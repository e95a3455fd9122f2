// Property and component editor lookups: defaults by type kind, the newest
// matching registration winning, and a package's records removed with it.
#include <gtest/gtest.h>

#include "designer/core/editor_registries.h"
#include "designer/core/package_reg.h"
#include "runtime/classes/type_registry.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/property_editors.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_component.h"

namespace zefa::designer {

namespace {

// Tests register editors and functions through the same procs a package would use, then look them
// up by type, class and property name. The records are global and are tagged with whatever
// CurrentPackage points to when they are made, and UnregisterEditorItems later removes them by
// that tag. The fixture supplies a small class tree, box under shape under TZefaComponent, so
// lookups can be tried on a class, its ancestor and its descendant.
class EditorRegistriesTest : public ::testing::Test {
 protected:
  TZefaHookScope hooks;
  TClassInfo shape{"TEdTestShape", &TZefaComponent::StaticClass(), "edtest"};
  // Takes the address of shape as its parent, so shape must be declared first.
  TClassInfo box{"TEdTestBox", &shape, "edtest"};
  TClassInfo fontEditor{"TEdTestFontEditor", &TZefaPropertyEditor::StaticClass(), "edtest"};
  TClassInfo packageEditor{"TEdTestPackageEditor", &TZefaPropertyEditor::StaticClass(), "edtest"};
  // The component editors are only compared by address here, so they need no parent class.
  TClassInfo shapeEditor{"TEdTestShapeEditor", nullptr, "edtest"};
  TClassInfo boxEditor{"TEdTestBoxEditor", nullptr, "edtest"};
  TTypeInfo intType, shapeType, boxType;

  void SetUp() override {
    intType.Kind = tkInteger;
    shapeType.Kind = boxType.Kind = tkClass;
    // ClassRef ties a class-typed property to its class, which lets a registration for shapes also
    // match a property of type box.
    shapeType.ClassRef = &shape;
    boxType.ClassRef = &box;
    // Starts from empty registries, since the tests check exact record counts.
    ClearEditorRegistries();
    InstallEditorRegistryHooks();
  }
  void TearDown() override {
    // The records point at this fixture's class infos, so they must go before it is destroyed.
    ClearEditorRegistries();
    CurrentPackage = nullptr;
  }
};

TEST_F(EditorRegistriesTest, DefaultsFollowTheKindOfTheType) {
  // Nothing is registered, so the kind alone decides and the class and property name passed in do
  // not matter. The three string kinds share one editor, and kinds without a special one get the
  // base editor.
  const std::pair<TTypeKind, const TClassInfo*> cases[] = {
      {tkInteger, &TZefaIntegerPropertyEditor::StaticClass()},
      {tkEnumeration, &TZefaEnumPropertyEditor::StaticClass()},
      {tkFloat, &TZefaFloatPropertyEditor::StaticClass()},
      {tkString, &TZefaStringPropertyEditor::StaticClass()},
      {tkLString, &TZefaStringPropertyEditor::StaticClass()},
      {tkWString, &TZefaStringPropertyEditor::StaticClass()},
      {tkClass, &TZefaComponentPropertyEditor::StaticClass()},
      {tkVariant, &TZefaVariantPropertyEditor::StaticClass()},
      {tkChar, &TZefaPropertyEditor::StaticClass()},
      {tkSet, &TZefaPropertyEditor::StaticClass()},
      {tkMethod, &TZefaPropertyEditor::StaticClass()},
  };
  for (auto [kind, editor] : cases) {
    TTypeInfo t;
    t.Kind = kind;
    EXPECT_EQ(FindPropertyEditor(&t, &box, "Any"), editor) << int(kind);
  }
}

TEST_F(EditorRegistriesTest, TheNewestMatchingRegistrationWins) {
  // A null class and an empty name are wildcards: this record matches on the property's type
  // alone.
  RegisterZefaPropertyEditorProc(&shapeType, nullptr, "", fontEditor);     // any property of a shape type
  RegisterZefaPropertyEditorProc(&intType, &box, "Width", packageEditor);  // one property of boxes
  RegisterZefaPropertyEditorProc(&intType, &box, "WIDTH", packageEditor);  // the same again: not added
  // Three calls leave two records, because property names compare without regard to case.
  EXPECT_EQ(PropertyEditorRegCount(), 2);
  // The rows vary one thing at a time: Width on a box finds the registered editor, while Width on
  // a shape, or Height on a box, falls back to the integer default.
  struct Case {
    const TTypeInfo* type;
    const TClassInfo* instance;
    const char* prop;
    const TClassInfo* editor;
  } cases[] = {
      {&boxType, &shape, "Master", &fontEditor},  // a descendant class type matches
      {&shapeType, &box, "Master", &fontEditor},
      {&intType, &box, "width", &packageEditor},
      {&intType, &shape, "Width", &TZefaIntegerPropertyEditor::StaticClass()},  // not a box
      {&intType, &box, "Height", &TZefaIntegerPropertyEditor::StaticClass()},
  };
  for (const Case& c : cases) EXPECT_EQ(FindPropertyEditor(c.type, c.instance, c.prop), c.editor) << c.prop;

  // A package's editor replaces the library's while the package is loaded.
  TZefaPackageReg package{"libone.so", "One", ":/libone"};
  // Must be set only around the package's own registrations; anything registered while it is set
  // is removed with that package.
  CurrentPackage = &package;
  RegisterZefaPropertyEditorProc(&boxType, nullptr, "", packageEditor);
  CurrentPackage = nullptr;
  EXPECT_EQ(FindPropertyEditor(&boxType, &box, "Master"), &packageEditor);
  UnregisterEditorItems(&package);
  EXPECT_EQ(FindPropertyEditor(&boxType, &box, "Master"), &fontEditor);
  // The two records made with no current package survive the removal.
  EXPECT_EQ(PropertyEditorRegCount(), 2);
}

TEST_F(EditorRegistriesTest, ComponentEditorsByClassOrAncestor) {
  // Components have no default by kind as properties do, so without a registration the answer is
  // null.
  EXPECT_EQ(FindComponentEditor(&box), nullptr);
  RegisterZefaComponentEditorProc(shape, shapeEditor);
  RegisterZefaComponentEditorProc(shape, shapeEditor);
  EXPECT_EQ(ComponentEditorRegCount(), 1);
  // Box has no record of its own yet, so the lookup climbs to its parent's editor.
  EXPECT_EQ(FindComponentEditor(&box), &shapeEditor);
  TZefaPackageReg package{"libtwo.so", "Two", ":/libtwo"};
  CurrentPackage = &package;
  RegisterZefaComponentEditorProc(box, boxEditor);
  CurrentPackage = nullptr;
  EXPECT_EQ(FindComponentEditor(&box), &boxEditor);
  // Inheritance runs downwards only: the editor registered for box does not apply to shape.
  EXPECT_EQ(FindComponentEditor(&shape), &shapeEditor);
  EXPECT_EQ(FindComponentEditor(&TZefaComponent::StaticClass()), nullptr);
  UnregisterEditorItems(&package);
  EXPECT_EQ(FindComponentEditor(&box), &shapeEditor);
}

// Empty bodies: the test needs only two different addresses to tell which function was passed on.
void NativeA(TNativeCall&) {}
void NativeB(TNativeCall&) {}

TEST_F(EditorRegistriesTest, FunctionsReachTheScriptEngineAndLeaveWithTheirPackage) {
  std::vector<std::string> calls;
  RegisterFuncProc = [&](TZefaNativeFunc f, const std::string& n, const std::string& m) {
    calls.push_back(std::string(f == NativeA ? "A" : "B") + " " + n + "@" + m);
  };
  UnregisterFuncProc = [&](const std::string& n, const std::string& m) { calls.push_back("-" + n + "@" + m); };
  RegisterZefaFuncProc(NativeA, "Round2", "Maths");
  // The first registration stands. The hook is not called again, so no such entry appears in the
  // expected list.
  RegisterZefaFuncProc(NativeB, "ROUND2", "maths");  // the same name and module: ignored
  TZefaPackageReg package{"libthree.so", "Three", ":/libthree"};
  CurrentPackage = &package;
  // The same name in another module is a separate function.
  RegisterZefaFuncProc(NativeB, "Round2", "Money");
  RegisterZefaFuncProc(NativeB, "Cents", "Money");
  CurrentPackage = nullptr;
  ASSERT_EQ(FunctionRegs().size(), 3u);
  // Records keep the order of registration, so index 2 is Cents.
  EXPECT_EQ(FunctionRegs()[2].Package, &package);
  UnregisterEditorItems(&package);
  ASSERT_EQ(FunctionRegs().size(), 1u);
  EXPECT_EQ(FunctionRegs()[0].Module, "Maths");
  // Cleared while the hooks' captured list is still alive, so the last removal is recorded as
  // well.
  ClearEditorRegistries();
  EXPECT_TRUE(FunctionRegs().empty());
  // Each added function is announced once and each removed one withdrawn once. The package's two
  // leave in registration order, before the clear withdraws the remaining one.
  const std::vector<std::string> expected{"A Round2@Maths", "B Round2@Money", "B Cents@Money",
                                          "-Round2@Money",  "-Cents@Money",   "-Round2@Maths"};
  EXPECT_EQ(calls, expected);
}

}  // namespace
}  // namespace zefa::designer
