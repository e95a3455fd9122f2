// Shared output definitions: form translation over a fake form, shades over
// white, the engine component's fixed version, the string holder and the
// busy-cursor stack.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "runtime/output/definitions.h"
#include "runtime/output/render/render.h"

namespace zefa {
namespace {

// ---- FormTrans ------------------------------------------------------------------

std::vector<std::string> gTransCalls;
std::string MarkTrans(const std::string& s) {
  gTransCalls.push_back(s);
  return s == "Same" ? s : "T:" + s;
}

// A component of a fake form: each of the four properties is present or not;
// `owner` is who owns it, `parent` where it is laid out.
struct FakeItem : ITranslatable {
  FakeItem* owner = nullptr;
  FakeItem* parent = nullptr;
  std::optional<uint8_t> fontCharset;
  std::optional<std::string> caption, hint;
  std::optional<std::vector<std::string>> items;
  int captionWrites = 0, hintWrites = 0, itemsWrites = 0;

  bool HasFont() const override { return fontCharset.has_value(); }
  void SetFontCharset(uint8_t c) override { fontCharset = c; }
  bool HasCaption() const override { return caption.has_value(); }
  std::string Caption() const override { return *caption; }
  void SetCaption(const std::string& v) override { caption = v, ++captionWrites; }
  bool HasHint() const override { return hint.has_value(); }
  std::string Hint() const override { return *hint; }
  void SetHint(const std::string& v) override { hint = v, ++hintWrites; }
  bool HasItems() const override { return items.has_value(); }
  std::vector<std::string> Items() const override { return *items; }
  void SetItems(const std::vector<std::string>& v) override { items = v, ++itemsWrites; }
};

// A form whose component list, as the class library keeps it, holds what the
// form owns, whatever it is laid out in; a frame's own controls are owned by
// the frame and so are not in it.
struct FakeForm : ITranslatableForm {
  FakeItem self;  // the form itself (its font and caption)
  std::vector<std::unique_ptr<FakeItem>> all;
  FakeItem* Add(FakeItem* owner, FakeItem* parent) {
    all.push_back(std::make_unique<FakeItem>());
    all.back()->owner = owner;
    all.back()->parent = parent;
    return all.back().get();
  }
  void SetFontCharset(uint8_t c) override { self.fontCharset = c; }
  std::vector<ITranslatable*> Components() override {
    std::vector<ITranslatable*> owned;
    for (auto& c : all)
      if (c->owner == &self) owned.push_back(c.get());
    return owned;
  }
};

struct FormTransFixture : ::testing::Test {
  FormTransFixture() {
    form.self.fontCharset = 0;
    form.self.caption = "Form";
    panel = form.Add(&form.self, &form.self);
    panel->caption = "";
    inner = form.Add(&form.self, panel);
    deep = form.Add(&form.self, inner);  // laid out three levels down, owned by the form
    deep->fontCharset = 0;
    deep->caption = "Print";
    deep->hint = "Same";
    deep->items = std::vector<std::string>{"One", "", "Same"};
    frame = form.Add(&form.self, panel);
    frame->caption = "Frame";
    framed = form.Add(frame, frame);  // owned by the frame, not the form
    framed->fontCharset = 0;
    framed->caption = "Inside";
    framed->hint = "Tip";
    bare = form.Add(&form.self, &form.self);  // none of the four properties
  }
  ~FormTransFixture() override {
    TransHook = DefaultTrans;
    TransCharset = 0;
    gTransCalls.clear();
  }
  FakeForm form;
  FakeItem *panel, *inner, *deep, *frame, *framed, *bare;
};

TEST_F(FormTransFixture, DefaultHookSetsOnlyTheFormsCharset) {
  TransCharset = 204;
  FormTrans(form);
  EXPECT_EQ(form.self.fontCharset, 204);
  EXPECT_EQ(deep->fontCharset, 0);
  EXPECT_EQ(deep->caption, "Print");
  EXPECT_EQ(deep->captionWrites + deep->hintWrites + deep->itemsWrites, 0);
}

TEST_F(FormTransFixture, WalksWhatTheFormOwnsButNotWhatAFrameOwns) {
  TransHook = MarkTrans;
  TransCharset = 238;
  FormTrans(form);
  EXPECT_EQ(form.self.fontCharset, 238);
  EXPECT_EQ(form.self.caption, "Form");  // the form's own caption stays
  // However deeply laid out, an owned component is translated.
  EXPECT_EQ(deep->fontCharset, 238);
  EXPECT_EQ(deep->caption, "T:Print");
  // A translation equal to the text is not written back; items always are.
  EXPECT_EQ(deep->hintWrites, 0);
  EXPECT_EQ(*deep->items, (std::vector<std::string>{"T:One", "T:", "Same"}));
  EXPECT_EQ(deep->itemsWrites, 1);
  EXPECT_EQ(frame->caption, "T:Frame");
  // What the frame owns is left alone.
  EXPECT_EQ(framed->fontCharset, 0);
  EXPECT_EQ(framed->caption, "Inside");
  EXPECT_EQ(framed->hint, "Tip");
  // The empty caption never reaches the hook; an empty item line does.
  EXPECT_EQ(panel->captionWrites, 0);
  EXPECT_EQ(gTransCalls, (std::vector<std::string>{"Print", "Same", "One", "", "Same", "Frame"}));
}

// ---- Colours, base component, string holder --------------------------------------

TEST(Definitions, ShadeToColor) {
  struct Case {
    TColor color;
    int percent;
    uint32_t rgb;
  } cases[] = {
      {clRed, 50, RGB(255, 127, 127)},     // 255 * 50 / 100 = 127.5 drops to 127
      {clRed, 0, RGB(255, 255, 255)},      // white
      {clRed, 100, RGB(255, 0, 0)},        // the colour itself
      {clRed, 150, RGB(255, 0, 0)},        // above 100 counts as 100
      {clRed, 255, RGB(255, 0, 0)},
      {static_cast<TColor>(RGB(10, 100, 200)), 33, RGB(174, 203, 236)},  // each channel by itself
      {clHighlight, 50, RGB(132, 145, 180)},  // a system colour (10, 36, 106) resolves first
      {clBlack, 1, RGB(252, 252, 252)},             // 99 * 255 / 100 = 252.45
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(ShadeToColor(c.color, static_cast<uint8_t>(c.percent))), c.rgb)
        << std::hex << c.color << " at " << std::dec << c.percent;
}

TEST(Definitions, VersionIsFixedAndStringObjectHoldsItsValue) {
  TPKComponent* c = Create<TPKComponent>(nullptr);
  EXPECT_EQ(c->Version(), "4.09b (VCL5)");
  c->SetVersion("5.0");
  EXPECT_EQ(c->Version(), "4.09b (VCL5)");
  // Published, so the engine's components show and stream it.
  const TPropInfo* p = TPKComponent::StaticClass().FindProp("Version");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetStrProp(c, *p), "4.09b (VCL5)");
  SetStrProp(c, *p, "1.0");
  EXPECT_EQ(GetStrProp(c, *p), "4.09b (VCL5)");
  EXPECT_TRUE(TPKRender::StaticClass().InheritsFrom(TPKComponent::StaticClass()));
  c->free();

  TPKStringObject* s = Create<TPKStringObject>("caf\xC3\xA9");
  EXPECT_EQ(s->Value, "caf\xC3\xA9");
  s->free();
}

// ---- Busy cursor --------------------------------------------------------------------

struct CursorServices : platform::UiServices {
  std::vector<int16_t>* shown;
  explicit CursorServices(std::vector<int16_t>* s) : shown(s) {}
  void SetScreenCursor(int16_t c) override {
    shown->push_back(c);
    platform::UiServices::SetScreenCursor(c);
  }
};

TEST(Definitions, CursorStackRestoresInReverseOrder) {
  std::vector<int16_t> shown;
  auto previous = platform::InstallServices(std::make_unique<CursorServices>(&shown));
  platform::Services().SetScreenCursor(crArrow);
  shown.clear();
  TPKCursor* stack = Create<TPKCursor>();
  stack->Restore();  // empty: the screen cursor is left alone
  EXPECT_TRUE(shown.empty());
  stack->Busy();
  stack->Push(crDefault);
  stack->Busy();
  EXPECT_EQ(platform::Services().GetScreenCursor(), crHourGlass);
  stack->Restore();
  stack->Restore();
  stack->Restore();
  stack->Restore();  // one more than pushed: nothing
  EXPECT_EQ(shown, (std::vector<int16_t>{crHourGlass, crDefault, crHourGlass, crDefault, crHourGlass, crArrow}));
  EXPECT_EQ(platform::Services().GetScreenCursor(), crArrow);
  stack->free();
  platform::InstallServices(std::move(previous));
}

}  // namespace
}  // namespace zefa
