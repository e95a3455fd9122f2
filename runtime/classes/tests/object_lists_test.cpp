// Freeing the objects of lists, and the pointer stack.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/classes/object.h"
#include "runtime/classes/object_lists.h"
#include "runtime/classes/string_list.h"

using namespace zefa;

namespace {

struct Counted : TObject {
  explicit Counted(int& n) : n_(n) { ++n_; }
  ~Counted() override { --n_; }
  int& n_;
};

TEST(ObjectLists, ClearingFreesEveryObjectAndTheStackPeeksFromTheTop) {
  int alive = 0;
  std::vector<TObject*> list = {Create<Counted>(alive), nullptr, Create<Counted>(alive)};
  ClearObjectList(&list);
  EXPECT_TRUE(list.empty());
  ClearObjectList(nullptr);
  TStringList strings;
  strings.AddObject("a", Create<Counted>(alive));
  strings.AddObject("b", nullptr);
  ClearStringList(&strings);
  EXPECT_EQ(strings.Count(), 0);
  EXPECT_EQ(alive, 0);

  TZefaStackList stack;
  int a = 0, b = 0;
  EXPECT_EQ(stack.Pop(), nullptr);
  stack.Push(&a);
  stack.Push(&b);
  EXPECT_EQ(stack.Peek(), &b);
  EXPECT_EQ(stack.PeekAt(1), &a);
  EXPECT_EQ(stack.PeekAt(2), nullptr);
  EXPECT_EQ(stack.PeekAt(-1), nullptr);
  EXPECT_EQ(stack.Pop(), &b);
  EXPECT_EQ(stack.Pop(), &a);
  EXPECT_TRUE(stack.IsEmpty());
}

}  // namespace
