// Form translation over a fake form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/classes/translation.h"

namespace zefa {
namespace {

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

}  // namespace
}  // namespace zefa
