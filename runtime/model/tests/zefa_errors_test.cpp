// The object model's error and the abort of a running report.
#include <gtest/gtest.h>

#include "runtime/classes/component.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/zefa_errors.h"

using namespace zefa;

namespace {

TEST(ZefaErrors, ZefaErrorAndAbortReport) {
  try {
    ZefaError("Invalid Project Format");
    FAIL();
  } catch (const EZefaException& e) {
    EXPECT_STREQ(e.what(), "Invalid Project Format");
  }
  TComponent* c = Create<TComponent>(nullptr);
  AbortReport(c);  // no hook: nothing happens
  static int calls = 0;
  AbortReportProc = [](TComponent*) { return ++calls == 1; };
  EXPECT_THROW(AbortReport(c), EAbort);  // engine found: aborted, then the silent abort
  EXPECT_NO_THROW(AbortReport(c));       // no engine this time
  EXPECT_NO_THROW(AbortReport(nullptr));
  EXPECT_EQ(calls, 2);
  AbortReportProc = nullptr;
  c->free();
}

}  // namespace
