// The picture components: a picture loaded for each print from a file
// (FileLink), from a data field (its bytes, or a file name held in it) or
// the picture stored in the project, sized into the designed rectangle by
// MatchSide; a crossed grey box stands in when there is no picture.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/zefa_control.h"

namespace zefa {

class TZefaBaseDataView;
class TStream;

// Picture data that cannot be read (the graphic error).
ZF_DECLARE_EXCEPTION(EInvalidGraphic, Exception)

enum TMatchSide : uint8_t { msWidth, msHeight, msBoth, msInside };
const TTypeInfo* TypeInfoMatchSide();
const TTypeInfo* TypeInfoFileName();

// The largest picture file or field an image reads; a larger one is a
// graphic error.
constexpr int64_t kMaxPictureBytes = 256LL * 1024 * 1024;

// What an image reads from its data field.
struct TImageFieldValue {
  bool Found = false;     // the view has the field
  bool Null = false;
  bool IsString = false;  // a string field holds a file name
  std::string Text;
  std::vector<uint8_t> Bytes;
};
// Installed by the data layer. Unset, no field is ever found.
extern std::function<TImageFieldValue(TZefaBaseDataView* View, const std::string& FieldName)> ImageFieldProc;

// A picture as a published value (the Image property): it stores its file
// image as the binary property "Data".
class TPersistentGraphic : public TPersistent {
 public:
  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  // An empty bitmap.
  TPersistentGraphic();
  explicit TPersistentGraphic(std::unique_ptr<TGraphic> G) : graphic_(std::move(G)) {}
  TGraphic& Graphic() const { return *graphic_; }
  // Copies Source's picture; EConvertError for a picture of another kind.
  void Assign(TPersistent* Source) override;
  void DefineProperties(TFiler* Filer) override;

 private:
  std::unique_ptr<TGraphic> graphic_;
};

class TZefaBaseImage : public TZefaControl {
  ZF_CLASS(TZefaBaseImage)
 public:
  explicit TZefaBaseImage(TComponent* AOwner);

  TMatchSide GetMatchSide() const { return matchSide_; }
  void SetMatchSide(TMatchSide Value);
  const std::string& GetFileLink() const { return fileLink_; }
  // Trimmed; a change repaints.
  void SetFileLink(const std::string& Value);
  const std::string& GetDataField() const { return dataField_; }
  void SetDataField(const std::string& Value);
  TZefaBaseDataView* GetDataView() const { return dataView_; }
  void SetDataView(TZefaBaseDataView* Value) { dataView_ = Value; }

  // Loads the picture for this print; the graphic error for data that is
  // no picture of the class's kind.
  virtual void LoadFromStream(TStream& Stream) = 0;
  virtual bool IsValid() = 0;
  virtual void FreeLoaded() {}
  virtual int32_t ImageWidth() = 0;
  virtual int32_t ImageHeight() = 0;
  virtual void DrawDesign(TCanvas& Canvas, const TRect& Rect) = 0;
  // Left, top, right, bottom in inches on the page.
  virtual void PrintImage(TBaseReport* Report, double Left, double Top, double Right, double Bottom) = 0;
  virtual std::string ImageName();
  virtual std::string ImageFilter();

  // Nothing when the name is empty or no file has it.
  void LoadFromFile(const std::string& FileName);
  // The rectangle the picture takes in the designed one, by MatchSide.
  void SizeToMatch(double& Left, double& Top, double& Right, double& Bottom);

  void Print(TBaseReport* Report) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void PaintDesignFront(TCanvas& Canvas) override;

 private:
  TMatchSide matchSide_ = msWidth;
  // The last reason a picture could not be shown that was told (once per
  // reason, not on every page).
  std::string toldWhy_;
  std::string fileLink_;
  std::string dataField_;
  TZefaBaseDataView* dataView_ = nullptr;
};

class TZefaGraphicImage : public TZefaBaseImage {
  ZF_CLASS(TZefaGraphicImage)
 public:
  explicit TZefaGraphicImage(TComponent* AOwner);
  void afterConstruction() override;
  void beforeDestruction() override;

  TPersistentGraphic* GetImage() const { return image_; }
  // Replaces the stored picture with a copy of Value's.
  void SetImage(TPersistentGraphic* Value);
  // The loaded picture while there is one, else the stored one.
  TGraphic* CurrentGraphic() const;

  virtual std::unique_ptr<TGraphic> CreateGraphic() = 0;

  void LoadFromStream(TStream& Stream) override;
  bool IsValid() override;
  void FreeLoaded() override { loaded_.reset(); }
  int32_t ImageWidth() override;
  int32_t ImageHeight() override;
  void DrawDesign(TCanvas& Canvas, const TRect& Rect) override;
  // Why the picture of this print cannot be shown: the loaded picture was
  // refused, or the stored one cannot be read. Empty when nothing says.
  std::string WhyNotValid();

 private:
  TPersistentGraphic* image_ = nullptr;
  std::unique_ptr<TGraphic> loaded_;
  std::string loadError_;
};

class TZefaBitmap : public TZefaGraphicImage {
  ZF_CLASS(TZefaBitmap)
 public:
  using TZefaGraphicImage::TZefaGraphicImage;
  std::unique_ptr<TGraphic> CreateGraphic() override { return std::make_unique<TBitmap>(); }
  void PrintImage(TBaseReport* Report, double Left, double Top, double Right, double Bottom) override;
  std::string ImageName() override;
  std::string ImageFilter() override;
};

// A Windows metafile (WMF or EMF), kept as stored and drawn stretched over
// its rectangle; one that cannot be read prints the placeholder.
class TZefaMetaFile : public TZefaGraphicImage {
  ZF_CLASS(TZefaMetaFile)
 public:
  using TZefaGraphicImage::TZefaGraphicImage;
  std::unique_ptr<TGraphic> CreateGraphic() override { return std::make_unique<TMetafile>(); }
  void PrintImage(TBaseReport* Report, double Left, double Top, double Right, double Bottom) override;
  std::string ImageName() override;
  std::string ImageFilter() override;
};

void DefineImageComponentProps();

}  // namespace zefa
