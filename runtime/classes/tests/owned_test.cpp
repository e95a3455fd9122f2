#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "runtime/classes/owned.h"

using namespace zefa;

namespace {

// Counts the two ends of the life cycle, so a test sees that an owner went
// through free() (beforeDestruction) and did so once.
struct OwnedCounted : TObject {
  int* constructed;
  int* freed;
  OwnedCounted(int* c, int* f) : constructed(c), freed(f) {}
  void afterConstruction() override { ++*constructed; }
  void beforeDestruction() override { ++*freed; }
};

}  // namespace

TEST(Owned, FreesOnceThroughFreeAndReleaseHandsOver) {
  int constructed = 0, freed = 0;
  {
    auto a = MakeOwned<OwnedCounted>(&constructed, &freed);
    EXPECT_EQ(constructed, 1);
    TOwned<TObject> b(std::move(a));  // held through a base pointer
    EXPECT_EQ(freed, 0);
  }
  EXPECT_EQ(freed, 1);

  OwnedCounted* kept = nullptr;
  {
    auto a = MakeOwned<OwnedCounted>(&constructed, &freed);
    kept = a.release();
  }
  EXPECT_EQ(freed, 1);
  kept->free();
  EXPECT_EQ(freed, 2);

  auto a = MakeOwned<OwnedCounted>(&constructed, &freed);
  a.reset();
  a.reset();
  EXPECT_EQ(freed, 3);
  try {
    auto b = MakeOwned<OwnedCounted>(&constructed, &freed);
    throw std::runtime_error("fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(freed, 4);
}

TEST(ScopeGuard, RunsOnEveryWayOutUnlessDismissed) {
  int runs = 0;
  { TScopeGuard g([&] { ++runs; }); }
  EXPECT_EQ(runs, 1);
  EXPECT_THROW(
      {
        TScopeGuard g([&] { ++runs; });
        throw std::runtime_error("fails");
      },
      std::runtime_error);
  EXPECT_EQ(runs, 2);
  {
    TScopeGuard g([&] { ++runs; });
    g.Dismiss();
  }
  EXPECT_EQ(runs, 2);
}

TEST(RestoreOnExit, PutsTheValueBackOnReturnAndOnException) {
  std::string value = "before";
  {
    TRestoreOnExit<std::string> r(value);
    value = "during";
    EXPECT_EQ(r.Saved(), "before");
  }
  EXPECT_EQ(value, "before");
  EXPECT_THROW(
      {
        TRestoreOnExit<std::string> r(value);
        value = "during";
        throw std::runtime_error("fails");
      },
      std::runtime_error);
  EXPECT_EQ(value, "before");
}
