// The engine component's fixed version and the string holder.
#include <gtest/gtest.h>

#include "runtime/classes/type_registry.h"
#include "runtime/output/engine_base.h"
#include "runtime/output/render/render.h"

namespace zefa {
namespace {

TEST(EngineBase, VersionIsFixedAndStringObjectHoldsItsValue) {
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

}  // namespace
}  // namespace zefa
