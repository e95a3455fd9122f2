// Pictures (bitmap and metafile bytes), memos with their mail-merge items,
// drawing shapes and bar codes come back from a project file as they were
// saved, and saving the loaded project gives the same bytes again.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/model/barcode_components.h"
#include "runtime/model/drawing_components.h"
#include "runtime/model/image_components.h"
#include "runtime/model/memo_component.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

using namespace zefa;

namespace {

// The bytes are returned by value, so they outlive the stream, which is released when this
// function ends.
std::vector<uint8_t> Save(TZefaProjectManager& pm) {
  TOwned<TMemoryStream> s(Create<TMemoryStream>());
  pm.SaveToStream(*s);
  return s->Bytes();
}

// The page is passed as the creator and also set as the parent. The name matters here: after
// loading, it is the only key by which the test finds the component again.
template <class T>
T* Add(TZefaPage* page, const std::string& name) {
  auto* c = Create<T>(page);
  c->SetParent(page);
  c->SetName(name);
  return c;
}

TEST(ComponentFiles, WhatIsSavedComesBack) {
  // The static initializer registers the classes once per process, even if the test is repeated in
  // the same run.
  static const bool registered = (CallRegisters("ZFCL"), true);
  (void)registered;
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->SetName("ZefaProject");
  auto* page = dynamic_cast<TZefaPage*>(pm->NewReport()->Child(0));

  std::ifstream in(std::string(ZF_TEST_DATA) + "/pictures/wide.png", std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function named png instead of a vector.
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto* logo = Add<TZefaBitmap>(page, "Logo");
  ASSERT_TRUE(logo->GetImage()->Graphic().LoadFromBytes(png));
  logo->SetMatchSide(msInside);
  auto* mf = Add<TZefaMetaFile>(page, "Chart");
  // These bytes need not draw anything. The test only asks that the same sequence comes back from
  // SaveToBytes, so the result of loading them is not checked.
  const std::vector<uint8_t> emf = {1, 0, 0, 0, 0x6C, 0, 0, 0, 7, 7, 7};
  mf->GetImage()->Graphic().LoadFromBytes(emf);
  auto* note = Add<TZefaMemo>(page, "Note");
  note->SetText("Dear <<name>>,\r\nthanks.");
  note->SetExpandParent(false);
  auto* item = Create<TZefaMailMergeItem>();
  item->SetSearchToken("<<name>>");
  item->SetReplaceString("Orders.Customer");
  item->SetCaseMatters(true);
  note->GetMailMergeItems()->Add(item);
  auto* box = Add<TZefaRectangle>(page, "Box");
  box->SetHRadius(0.25);
  box->SetFillStyle(fsNone);
  auto* line = Add<TZefaLine>(page, "Rule");
  line->SetNESW(true);
  line->SetLineWidthType(wtPoints);
  auto* code = Add<TZefaCode128BarCode>(page, "Code");
  code->SetText("ABC");
  // Anchoring by the right edge puts the left edge at 5 minus the symbol's width. Justification
  // and position then have to agree after loading, so the left edge is remembered here for
  // comparison.
  code->SetRightProp(5);
  const double codeLeft = code->GetLeft();

  const std::vector<uint8_t> bytes = Save(*pm);
  TOwned<TZefaProjectManager> back(Create<TZefaProjectManager>(nullptr));
  TOwned<TMemoryStream> s(Create<TMemoryStream>());
  s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing leaves the position at the end of the stream, so it must be rewound or loading would
  // find nothing to read.
  s->SetPosition(0);
  back->LoadFromStream(*s);
  TZefaReport* report = back->FindReport("Report1", false);
  ASSERT_NE(report, nullptr);
  auto* page2 = dynamic_cast<TZefaPage*>(report->Child(0));
  // Each lookup is followed by a dynamic_cast and an ASSERT_NE, so a missing component and one
  // restored as the wrong class both stop the test before the pointer is used.
  auto find = [&](const char* name) { return page2->FindComponent(name); };

  auto* logo2 = dynamic_cast<TZefaBitmap*>(find("Logo"));
  ASSERT_NE(logo2, nullptr);
  EXPECT_EQ(logo2->GetMatchSide(), msInside);
  // The size is asked of the loaded picture itself, so the image data must have survived in a form
  // that still decodes, not just the component's properties.
  EXPECT_EQ(logo2->GetImage()->Graphic().Width(), 200);
  EXPECT_EQ(logo2->GetImage()->Graphic().Height(), 100);
  auto* mf2 = dynamic_cast<TZefaMetaFile*>(find("Chart"));
  ASSERT_NE(mf2, nullptr);
  EXPECT_EQ(mf2->GetImage()->Graphic().SaveToBytes(), emf);
  auto* note2 = dynamic_cast<TZefaMemo*>(find("Note"));
  ASSERT_NE(note2, nullptr);
  EXPECT_EQ(note2->GetText(), "Dear <<name>>,\r\nthanks.");
  EXPECT_FALSE(note2->GetExpandParent());
  ASSERT_EQ(note2->GetMailMergeItems()->Count(), 1);
  EXPECT_EQ(note2->GetMailMergeItems()->Item(0)->GetSearchToken(), "<<name>>");
  EXPECT_EQ(note2->GetMailMergeItems()->Item(0)->GetReplaceString(), "Orders.Customer");
  EXPECT_TRUE(note2->GetMailMergeItems()->Item(0)->GetCaseMatters());
  auto* box2 = dynamic_cast<TZefaRectangle*>(find("Box"));
  ASSERT_NE(box2, nullptr);
  EXPECT_DOUBLE_EQ(box2->GetHRadius(), 0.25);
  EXPECT_EQ(box2->GetFillStyle(), fsNone);
  auto* line2 = dynamic_cast<TZefaLine*>(find("Rule"));
  ASSERT_NE(line2, nullptr);
  EXPECT_TRUE(line2->GetNESW());
  EXPECT_EQ(line2->GetLineWidthType(), wtPoints);
  auto* code2 = dynamic_cast<TZefaCode128BarCode*>(find("Code"));
  ASSERT_NE(code2, nullptr);
  EXPECT_EQ(code2->GetText(), "ABC");
  EXPECT_EQ(code2->GetBarCodeJustify(), pjRight);
  EXPECT_NEAR(code2->GetLeft(), codeLeft, 1e-9);

  // Comparing whole files also covers what the checks above do not name, such as property order or
  // a value that is written only after a load. It relies on saving being repeatable for equal
  // projects.
  EXPECT_EQ(Save(*back), bytes);
}

}  // namespace
