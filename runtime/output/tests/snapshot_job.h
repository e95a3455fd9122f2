// Runs a job on the snapshot writer into memory, for the tests of what reads
// snapshots (converter, renderers).
#pragma once
#include <functional>
#include <string>

#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace zefa::testing {

// The snapshot writer with its line position settable from a test.
class TestFiler : public TReportFiler {
 public:
  explicit TestFiler(TComponent* owner) : TReportFiler(owner) {}
  void SetLine(double inches) { FYPos = inches; }
};

using JobBody = std::function<void(TestFiler*)>;

// The snapshot of the job that Body prints, at position 0; the caller frees it.
inline TMemoryStream* RecordJob(const JobBody& Body, const std::string& Title, bool NoLineMerge = false) {
  // The stream outlives the filer that writes to it.
  auto m = MakeOwned<TMemoryStream>();
  auto f = MakeOwned<TestFiler>(nullptr);
  f->Title = Title;
  f->StreamMode = smUser;
  f->SetStream(m.get());
  f->NoLineMerge = NoLineMerge;
  f->OnPrint = [filer = f.get(), Body](TObject*) { Body(filer); };
  f->Execute();
  f.reset();
  m->SetPosition(0);
  return m.release();
}

}  // namespace zefa::testing
