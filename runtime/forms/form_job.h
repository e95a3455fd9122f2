// What the output forms read from and write into the print job they serve.
// The report system's default handlers give the forms an adapter over
// TReportSystem; a preview without a report system has none (every access
// is guarded), and tests give a plain one.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/output/output_enums.h"


namespace zefa {

class TBaseReport;
class TFilePreview;
class TPKRender;

class TFormJob {
 public:
  virtual ~TFormJob() = default;
  virtual TSystemSetups Setups() const = 0;
  virtual TSystemOptions Options() const = 0;
  virtual TReportDest DefaultDest() const = 0;
  bool HasSetup(TSystemSetup S) const { return (Setups() & (1u << S)) != 0; }
  bool HasOption(TSystemOption O) const { return (Options() & (1u << O)) != 0; }

  // The printing settings (SystemPrinter).
  virtual int32_t Copies() const = 0;
  virtual void SetCopies(int32_t Value) = 0;
  virtual bool Collate() const = 0;
  virtual void SetCollate(bool Value) = 0;
  virtual uint8_t Duplex() const = 0;
  virtual void SetDuplex(uint8_t Value) = 0;

  // The setup form's choice: destination and output file; the native-output
  // flag and the renderer are taken for rdFile only.
  virtual void SetOutput(TReportDest Dest, const std::string& FileName, bool NativeOutput, TPKRender* Renderer) = 0;
  // The report object running now; null between steps.
  virtual TBaseReport* RunningReport() = 0;
  // OnPreviewShow with the preview's file preview.
  virtual void PreviewShown(TFilePreview& Preview) = 0;
};

}  // namespace zefa
