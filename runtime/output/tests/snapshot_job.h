// Runs a job on the snapshot writer into memory, for the tests of what reads
// snapshots (converter, renderers).
#pragma once
#include <functional>
#include <string>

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
  TestFiler* f = Create<TestFiler>(nullptr);
  TMemoryStream* m = Create<TMemoryStream>();
  f->Title = Title;
  f->StreamMode = smUser;
  f->SetStream(m);
  f->NoLineMerge = NoLineMerge;
  f->OnPrint = [f, Body](TObject*) { Body(f); };
  try {
    f->Execute();
  } catch (...) {
    f->free();
    m->free();
    throw;
  }
  f->free();
  m->SetPosition(0);
  return m;
}

}  // namespace zefa::testing
