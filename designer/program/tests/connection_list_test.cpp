// The program's connection list: runtime names, design-time names with
// " (DT)" unless already listed, duplicates dropped and told when asked.
#include <gtest/gtest.h>

#include "designer/program/connection_list.h"
#include "platform/services.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"

namespace zefa::designer {
namespace {

// Records each message and gives the default answer, so the test runs without a visible box.
class Warnings : public platform::UiServices {
 public:
  std::vector<std::string> Boxes;
  int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
    Boxes.push_back(Text);
    return Default;
  }
};

TOwned<TStringList> Lines(std::initializer_list<const char*> Names) {
  TOwned<TStringList> l(Create<TStringList>());
  for (const char* n : Names) l->Add(n);
  return l;
}

// With both sources on, the second "Orders" and the second "Local" each cause a box. "ORDERS"
// matches the listed "Orders" regardless of case and is dropped without one, which makes two. With
// the design-time source alone, "ORDERS" is listed and only "Local" is told.
TEST(ConnectionList, RuntimeThenDesignTimeEachOnce) {
  auto runtime = Lines({"Orders", "Orders", "Stock"});
  auto design = Lines({"ORDERS", "Local", "Local"});
  struct Case {
    bool Runtime, Design, Warn;
    std::string Text;
    size_t Boxes;
  } cases[] = {
      {true, true, true, "Orders\r\nStock\r\nLocal (DT)\r\n", 2},
      {true, true, false, "Orders\r\nStock\r\nLocal (DT)\r\n", 0},
      {false, true, true, "ORDERS (DT)\r\nLocal (DT)\r\n", 1},
      {true, false, true, "Orders\r\nStock\r\n", 1},
      {false, false, true, "", 0},
  };
  for (const Case& c : cases) {
    auto w = std::make_unique<Warnings>();
    Warnings* seen = w.get();
    auto saved = platform::InstallServices(std::move(w));
    // The old line must vanish: the expected texts show that the list is cleared first.
    auto list = Lines({"stale"});
    FillConnectionList(*list, runtime.get(), design.get(), c.Runtime, c.Design, c.Warn);
    EXPECT_EQ(list->Text(), c.Text);
    EXPECT_EQ(seen->Boxes.size(), c.Boxes);
    if (c.Runtime && c.Warn && !seen->Boxes.empty()) {
      EXPECT_EQ(seen->Boxes[0], "Warning!  Duplicate Runtime Data Connections found with name \"Orders\"");
    }
    // Runtime names are handled first, so the design-time message is the last box.
    if (c.Design && c.Warn && !seen->Boxes.empty()) {
      EXPECT_EQ(seen->Boxes.back(), "Warning!  Duplicate Design-time Data Connections found with name \"Local\"");
    }
    // Putting the earlier services back ends the life of the object behind seen, so the checks
    // come before this.
    platform::InstallServices(std::move(saved));
  }
}

}  // namespace
}  // namespace zefa::designer
