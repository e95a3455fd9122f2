// The component reader on arbitrary bytes: records of the object model's
// own classes read into a small project (references resolved and recorded
// as the project does), until the input ends or a record fails.
#include <cstddef>
#include <cstdint>
#include <map>

#include "testing/fuzz_support.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/model/property_stream.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_container.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_project_item.h"

namespace {

using namespace zefa;

// Owner of the components read and resolver of their references at once. A reference whose target
// is not known yet waits in refs; when a component of that name is resolved, its waiting entries
// are filled and removed.
struct FuzzProject : TZefaProjectItem, IZefaReferenceResolver {
  using TZefaProjectItem::TZefaProjectItem;
  uint8_t ZefaRoles() const override { return zrProjectManager | zrProjectItem; }
  std::multimap<std::string, TZefaForwardRef> refs;
  TZefaComponent* FindZefaComponent(const std::string& Name, TComponent* Owner) override {
    // The owner's own components win over the project's. A name found there with another class
    // counts as not found, so the project is searched too.
    if (Owner)
      if (auto* c = dynamic_cast<TZefaComponent*>(Owner->FindComponent(Name))) return c;
    return dynamic_cast<TZefaComponent*>(FindComponent(Name));
  }
  void AddForwardRef(const std::string& Name, TObject* Instance, int Param, const TPropInfo* PropInfo,
                     TComponent*) override {
    // The cap bounds memory on hostile counts; from the 1001st waiting entry on, references are
    // dropped. Names are upper-cased here and in ResolveForwardRefs alike, so letter case does not
    // matter.
    if (refs.size() < 1000) refs.emplace(UpperCase(Name), TZefaForwardRef{Instance, PropInfo, Param});
  }
  void AddLoadedName(const std::string&, TZefaComponent*) override {}
  void ResolveForwardRefs(TZefaComponent* C) override {
    auto [a, b] = refs.equal_range(UpperCase(C->Name()));
    for (auto it = a; it != b; ++it) FillForwardRef(it->second, C);
    refs.erase(a, b);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  // The static makes the registration run once per process, although this function runs for each
  // input.
  static const bool registered = [] {
    for (const TClassInfo* c : {&TZefaComponent::StaticClass(), &TZefaControl::StaticClass(),
                                &TZefaContainerComponent::StaticClass(), &TZefaContainerControl::StaticClass(),
                                &TZefaPage::StaticClass(), &TZefaDataObject::StaticClass()})
      RegisterClass(*c);
    return true;
  }();
  (void)registered;
  TMemoryStream* stream = Create<TMemoryStream>();
  if (size) stream->WriteBuffer(data, static_cast<int64_t>(size));
  stream->SetPosition(0);
  auto* project = Create<FuzzProject>(nullptr);
  project->SetName("Project");
  {
    // The inner block ends the reader and the helper before the stream they work on is freed.
    TStreamHelper helper(stream);
    TZefaReader reader(&helper);
    // The first byte picks the reader's modes.
    const uint8_t modes = size ? data[0] : 0;
    // The byte is only peeked at: the stream still starts with it.
    reader.CheckNames = modes & 1;
    reader.AddComponents = modes & 2;
    try {
      for (int i = 0; i < 64 && !helper.AtEnd(); ++i) reader.ReadComponent(project, project);
    } catch (const Exception&) {
    }
  }
  // The entries hold plain pointers to instances, so they go before the project does.
  project->refs.clear();
  project->free();
  stream->free();
  return 0;
}
